// fuzz-links: quorvel_client
// The Chat Completions stream interpreter on arbitrary bodies cut at
// arbitrary places, and the shortcut for frequent chunks on arbitrary chunk
// data.
//
// Input: a byte giving the piece size, then the body (or chunk data). The
// same body fed whole and in pieces must come to the same events and the
// same end; wherever the shortcut reads a chunk, the full decoder must read
// the same one. A difference aborts.
#include "client/ChatCompletionChunk.h"
#include "client/ChatCompletionsStreamInterpreter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace quorvel;

namespace {

struct Run {
    std::vector<ResponseStreamEvent> events;
    std::optional<ClientError> error;
    bool done = false;
};

Run interpret(const QByteArray& body, qsizetype piece)
{
    Run run;
    ChatCompletionsStreamInterpreter interpreter;
    interpreter.onEventDispatched = [&run](ResponseStreamEvent&& e) {
        (void)e.caseName();
        (void)e.reasoningDeltaText();
        run.events.push_back(std::move(e));
    };
    interpreter.onError = [&run](ClientError&& e) {
        (void)e.description();
        if (run.error)
            std::abort();  // an answer ends once
        run.error = std::move(e);
    };
    interpreter.onDone = [&run] { run.done = true; };
    for (qsizetype at = 0; at < body.size(); at += piece)
        interpreter.processData(QByteArrayView(body.constData() + at, std::min(piece, body.size() - at)));
    interpreter.finish();
    return run;
}

// The texts carried, joined: pieces may cut the held-back text of a tag
// differently, never what it adds up to.
std::pair<QString, QString> texts(const Run& run)
{
    std::pair<QString, QString> out;
    for (const auto& e : run.events) {
        if (const auto* d = e.as<OutputTextDeltaEvent>())
            out.first += d->delta;
        else if (const auto r = e.reasoningDeltaText())
            out.second += *r;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Run whole = interpret(input, input.size() + 1);
    const Run pieces = interpret(input, 1 + data[0]);
    if (texts(whole) != texts(pieces) || whole.done != pieces.done ||
        whole.error.has_value() != pieces.error.has_value() ||
        (whole.error && whole.error->kind() != pieces.error->kind()))
        std::abort();

    // The same bytes as one chunk's data.
    const auto quick = ChatCompletionChunk::decodeFrequent(input);
    try {
        const ChatCompletionChunk thorough = ChatCompletionChunk::decode(input);
        if (quick && !(*quick == thorough))
            std::abort();
    } catch (const DecodingError&) {
        if (quick)
            std::abort();
    } catch (const Json::exception&) {
        if (quick)
            std::abort();
    }
    return 0;
}
