// The service client's stream decoding: event-stream parsing, event
// interpretation and payload decoding of a typical answer (as Responses
// events and as Chat Completions chunks), and the cost of a very large event
// arriving in pieces.
#include "client/ChatCompletionsStreamInterpreter.h"
#include "client/ModelResponseEventsStreamInterpreter.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace quorvel;

namespace {

// An answer of typical "response.output_text.delta" events, framed and
// padded the way the service sends them.
QByteArray typicalAnswer(int events)
{
    // Each event is one event-stream frame: an "event:" line, a "data:" line carrying the JSON,
    // and an empty line that ends the frame. The "\\n\\n" entry reaches the JSON as a backslash
    // escape, so that delta decodes to two newlines rather than breaking the frame.
    QByteArray body;
    const char* words[] = {"The",  " answer", " is",   " four", ",",     " because", " two",     " plus",
                           " two", " makes",  " four", ".",     " Here", " is",      " **why**", "\\n\\n"};
    for (int i = 0; i < events; ++i) {
        body += "event: response.output_text.delta\ndata: "
                "{\"type\":\"response.output_text.delta\",\"content_index\":0,\"delta\":\"";
        // The array holds exactly 16 entries, so i % 16 stays in range and the text repeats every
        // 16 events; event 16 carries "The" again.
        body += words[i % 16];
        body += "\",\"item_id\":\"msg_0dbef2d9d14a548c00696d5e6fc68881909cd1de1ec6ce98a5\",\"logprobs\":[],"
                "\"obfuscation\":\"Fq6x1zK\",\"output_index\":0,\"sequence_number\":";
        // Sequence numbers run 4, 5, 6, … with one per event, so each event differs from its
        // neighbours by more than the word.
        body += QByteArray::number(i + 4);
        // The closing brace ends the JSON, and the empty line after it is what makes the parser
        // dispatch the event.
        body += "}\n\n";
    }
    return body;
}

// typicalChatAnswer uses these words and typicalAnswer uses its own array; the two lists must stay
// identical for both protocols to carry the same text.
const char* const kWords[] = {"The",  " answer", " is",   " four", ",",     " because", " two",     " plus",
                              " two", " makes",  " four", ".",     " Here", " is",      " **why**", "\\n\\n"};

// The same answer as Chat Completions chunks, as the services of that
// protocol frame them.
QByteArray typicalChatAnswer(int chunks)
{
    QByteArray body;
    for (int i = 0; i < chunks; ++i) {
        // Chunks have only a "data:" line and no "event:" line, so nothing but the JSON tells them
        // apart.
        body += "data: {\"id\":\"chatcmpl-e87f25cd65eddb9f30ea04aaa1edd\",\"object\":\"chat.completion.chunk\","
                "\"created\":1797174714,\"model\":\"gpt-4.1\",\"system_fingerprint\":\"fp_demo\",\"choices\":[{"
                "\"index\":0,\"delta\":{\"content\":\"";
        body += kWords[i % 16];
        body += "\"},\"logprobs\":null,\"finish_reason\":null}]}\n\n";
    }
    // The "[DONE]" frame follows the last chunk, so the body holds chunks + 1 frames; the Chat
    // Completions benchmark expects 10001 dispatched events for 10000 chunks.
    return body + "data: [DONE]\n\n";
}

// Tallies from one decode. textBytes sums the sizes of the text deltas only, and failed turns true
// on any error callback.
struct Counts {
    std::size_t events = 0;
    std::size_t textBytes = 0;
    bool failed = false;
};

// Feeds the body in consecutive slices of pieceSize, with a shorter last slice. For example, 100
// bytes in pieces of 7 gives 14 slices of 7 and one of 2. pieceSize must be positive, or `at`
// never advances.
Counts decode(const QByteArray& body, qsizetype pieceSize)
{
    Counts counts;
    ModelResponseEventsStreamInterpreter interpreter;
    // The callbacks capture counts by reference; they cannot outlive it because the interpreter is
    // a local destroyed on return.
    interpreter.onEventDispatched = [&counts](ResponseStreamEvent&& e) {
        ++counts.events;
        if (const auto* d = e.as<OutputTextDeltaEvent>())
            counts.textBytes += std::size_t(d->delta.size());
    };
    interpreter.onError = [&counts](ClientError&&) { counts.failed = true; };
    for (qsizetype at = 0; at < body.size(); at += pieceSize)
        interpreter.processData(QByteArrayView(body.constData() + at, std::min(pieceSize, body.size() - at)));
    // finish() comes once, after the last slice, so the interpreter sees the end of the stream
    // before the counts are returned.
    interpreter.finish();
    return counts;
}

// Events per second for a 10,000-event answer in pieces of the given size.
void BM_TypicalAnswer(benchmark::State& state)
{
    // Built once per process and shared by the three argument runs.
    static const QByteArray body = typicalAnswer(10000);
    const qsizetype pieceSize = state.range(0);
    // The reference is the whole body fed as one piece. Each timed run must match it, so a piece
    // size that decodes differently reports an error rather than a time.
    const Counts reference = decode(body, body.size());
    for (auto _ : state) {
        const Counts counts = decode(body, pieceSize);
        if (counts.failed || counts.events != reference.events || counts.textBytes != reference.textBytes) {
            state.SkipWithError("pieces of this size give other events than the whole body");
            // After SkipWithError the benchmark loop has to be left.
            break;
        }
        benchmark::DoNotOptimize(counts.events);
    }
    // kIsIterationInvariantRate multiplies the per-iteration count by the iterations and divides
    // by the elapsed time, which gives events per second.
    state.SetItemsProcessed(state.iterations() * int64_t(reference.events));
    state.SetBytesProcessed(state.iterations() * int64_t(body.size()));
    state.counters["events/s"] =
        benchmark::Counter(double(reference.events), benchmark::Counter::kIsIterationInvariantRate);
}
// A piece size of 1 splits every frame at every byte, the hardest case for carrying partial input
// between calls.
BENCHMARK(BM_TypicalAnswer)->Arg(16 * 1024)->Arg(7)->Arg(1)->Unit(benchmark::kMillisecond);

// One 10 MB event (an image-bearing answer) in one piece and in 16 KB pieces:
// the pieces must not make the parser rescan what it already holds.
void BM_TenMegabyteEvent(benchmark::State& state)
{
    static const QByteArray body = [] {
        QByteArray b = "event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\","
                       "\"item_id\":\"msg_1\",\"output_index\":0,\"content_index\":0,\"sequence_number\":1,"
                       "\"delta\":\"data:image/png;base64,";
        // The 10 MiB run of 'A' sits inside one JSON string, so the frame's end arrives only in
        // the last piece.
        b += QByteArray(10 * 1024 * 1024, 'A');
        b += "\"}\n\n";
        return b;
    }();
    // Arg 0 stands for "whole body in one piece", since decode cannot take a zero piece size.
    const qsizetype pieceSize = state.range(0) == 0 ? body.size() : state.range(0);
    for (auto _ : state) {
        const Counts counts = decode(body, pieceSize);
        // Exactly one event must come out however the body was split.
        if (counts.failed || counts.events != 1) {
            state.SkipWithError("the event did not decode");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(body.size()));
}
BENCHMARK(BM_TenMegabyteEvent)->Arg(0)->Arg(16 * 1024)->Unit(benchmark::kMillisecond);

// The same answer as Chat Completions chunks, whole and in 16 KB pieces.
void BM_TypicalChatCompletionsAnswer(benchmark::State& state)
{
    static const QByteArray body = typicalChatAnswer(10000);
    const qsizetype pieceSize = state.range(0);
    for (auto _ : state) {
        Counts counts;
        ChatCompletionsStreamInterpreter interpreter;
        interpreter.onEventDispatched = [&counts](ResponseStreamEvent&& e) {
            ++counts.events;
            if (const auto* d = e.as<OutputTextDeltaEvent>())
                counts.textBytes += std::size_t(d->delta.size());
        };
        interpreter.onError = [&counts](ClientError&&) { counts.failed = true; };
        for (qsizetype at = 0; at < body.size(); at += pieceSize)
            interpreter.processData(QByteArrayView(body.constData() + at, std::min(pieceSize, body.size() - at)));
        interpreter.finish();
        // 10000 chunks plus the "[DONE]" frame give the 10001 events required here.
        if (counts.failed || counts.events != 10001) {
            state.SkipWithError("the answer did not decode");
            break;
        }
        benchmark::DoNotOptimize(counts.textBytes);
    }
    // Items and events/s count the 10000 text chunks, not the extra event.
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetBytesProcessed(state.iterations() * int64_t(body.size()));
    state.counters["events/s"] = benchmark::Counter(10000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TypicalChatCompletionsAnswer)->Arg(16 * 1024)->Unit(benchmark::kMillisecond);

// The parser alone on the typical answer.
void BM_ParserOnly(benchmark::State& state)
{
    static const QByteArray body = typicalAnswer(10000);
    for (auto _ : state) {
        std::size_t events = 0;
        // The parser is driven without finish(), so only frames completed by an empty line are
        // counted.
        ServerSentEventsStreamParser parser;
        parser.onEventDispatched = [&events](ServerSentEventsStreamParser::Event&&) { ++events; };
        for (qsizetype at = 0; at < body.size(); at += 16 * 1024)
            parser.processData(QByteArrayView(body.constData() + at, std::min<qsizetype>(16 * 1024, body.size() - at)));
        benchmark::DoNotOptimize(events);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ParserOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
