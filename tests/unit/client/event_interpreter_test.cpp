// The Responses event interpreter: recorded streams, chunk invariance and
// the decoding rules of the payloads the app reads.
#include "ClientTestSupport.h"

#include "client/ModelResponseEventsStreamInterpreter.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Collects one interpreter run: the events dispatched before the first error, the type name of
// every skipped event, and the first reported error.
struct Outcome {
    std::vector<ResponseStreamEvent> events;
    std::vector<QString> skipped;
    std::optional<ClientError> error;  // the first one
};

// Builds a fresh interpreter on each call, so no state carries from one case to the next. It feeds
// the chunks through processData in the given order and then calls finish before returning what
// the callbacks gathered.
Outcome interpret(const std::vector<QByteArray>& chunks)
{
    Outcome run;
    ModelResponseEventsStreamInterpreter interpreter;
    // Events that arrive after the first error are dropped, so run.events holds only what came
    // before it.
    interpreter.onEventDispatched = [&](ResponseStreamEvent&& e) {
        if (!run.error)
            run.events.push_back(std::move(e));
    };
    interpreter.onEventSkipped = [&](const QString& type) { run.skipped.push_back(type); };
    // Only the first error is kept, so later errors cannot replace the one the test checks.
    interpreter.onError = [&](ClientError&& e) {
        if (!run.error)
            run.error = std::move(e);
    };
    for (const auto& c : chunks)
        interpreter.processData(c);
    interpreter.finish();
    return run;
}

// The whole body arrives as a single chunk.
Outcome interpret(const QByteArray& body)
{
    return interpret(std::vector<QByteArray>{body});
}

// Frames one server-sent event as an event line, a data line and the blank line that ends the
// block. For example, event("error", "{}") gives "event: error\ndata: {}\n\n".
QByteArray event(const char* type, const std::string& json)
{
    return QByteArray("event: ") + type + "\ndata: " + QByteArray::fromStdString(json) + "\n\n";
}

// A complete output text delta with item_id msg_1, delta "Hi" and sequence_number 4. It is reused
// wherever a valid frequent event is needed.
const std::string kDelta =
    R"({"type":"response.output_text.delta","item_id":"msg_1","output_index":0,"content_index":0,"delta":"Hi","sequence_number":4})";

// A recording to decode and the counts expected from it. The annotation count is always checked
// exactly.
struct Recording {
    const char* file;
    int outputTextDeltas;  // -1: any number
    int reasoningDeltas;   // -1: at least one
    int annotations;
};

// A whole recorded answer decodes without an error or a skipped event, one
// event per block, and ends completed.
void expectDecodesCompletely(const QByteArray& body, const Recording& r)
{
    // Failures inside this helper then name the recording they came from.
    SCOPED_TRACE(r.file);
    ASSERT_FALSE(body.isEmpty());
    const Outcome run = interpret(body);
    // Google Test evaluates the streamed message only when the expectation fails, that is, only
    // when an error is present. So run.error is dereferenced only when it holds a value.
    EXPECT_FALSE(run.error) << run.error->description().toStdString();
    EXPECT_TRUE(run.skipped.empty());
    // One event is expected per "\n\n" found in the raw body. This assumes every block ends with
    // exactly one such pair and that no data contains one.
    EXPECT_EQ(qsizetype(run.events.size()), body.count("\n\n"));
    int deltas = 0, reasoning = 0, annotations = 0;
    QString text;
    for (const auto& e : run.events) {
        // as<T>() gives a pointer only when the event holds that case, so the if selects the
        // deltas.
        if (const auto* d = e.as<OutputTextDeltaEvent>()) {
            ++deltas;
            text += d->delta;
        }
        // Counts every event that yields reasoning text. ReadsTheMembersOfTheEvents shows that
        // both reasoning deltas and summary deltas do.
        if (e.reasoningDeltaText())
            ++reasoning;
        if (e.eventCase == ResponseStreamEvent::Case::outputTextAnnotation)
            ++annotations;
    }
    // A value of -1 turns off the text delta check.
    if (r.outputTextDeltas >= 0) {
        EXPECT_EQ(deltas, r.outputTextDeltas);
    }
    // A negative value means at least one reasoning delta is required, not an exact number.
    if (r.reasoningDeltas >= 0) {
        EXPECT_EQ(reasoning, r.reasoningDeltas);
    } else {
        EXPECT_GT(reasoning, 0);
    }
    EXPECT_EQ(annotations, r.annotations);
    // The deltas add up to the text the done event reports.
    for (const auto& e : run.events) {
        // The collected text joins the deltas of every output item, so the check is containment
        // rather than equality. It is also made only for runs of fewer than 100 events.
        if (const auto* done = e.as<OutputTextDoneEvent>(); done && run.events.size() < 100) {
            EXPECT_TRUE(text.contains(done->text));
        }
    }
    // Every recording must end with the completed event.
    EXPECT_EQ(run.events.back().eventCase, ResponseStreamEvent::Case::completed);
}

TEST(Interpreter, OwnRecordingsDecodeCompletely)
{
    // demo-reasoning asks for at least one reasoning delta, and demo-search asks for exactly two
    // annotations. The other recordings expect no reasoning and no annotations.
    const Recording recordings[] = {
        {"responses/demo-text.sse", -1, 0, 0},   {"responses/demo-reasoning.sse", -1, -1, 0},
        {"responses/demo-search.sse", -1, 0, 2}, {"responses/demo-math.sse", -1, 0, 0},
        {"responses/demo-table.sse", -1, 0, 0},  {"responses/demo-code.sse", -1, 0, 0},
        {"responses/demo-long.sse", -1, 0, 0},
    };
    for (const auto& r : recordings)
        expectDecodesCompletely(test::readOwnFixture(r.file), r);
}

TEST(Interpreter, ServiceRecordingsDecodeCompletely)
{
    // Only the reasoning recording pins its counts: 271 text deltas and 383 reasoning deltas.
    const Recording recordings[] = {
        {"responses/responses-text.sse", -1, 0, 0},
        {"responses/responses-web-search.sse", -1, 0, 1},
        {"responses/responses-web-search-no-citations.sse", -1, 0, 0},
        {"responses/responses-reasoning.sse", 271, 383, 0},
    };
    for (const auto& r : recordings) {
        // The macro declares body from the shared recordings for the next line.
        QUORVEL_SHARED_FIXTURE_OR_SKIP(body, r.file);
        expectDecodesCompletely(body, r);
    }
}

TEST(Interpreter, TypeTakenFromTheDataWhenThereIsNoEventLine)
{
    // Some services send only data lines; the events are the same.
    const QByteArray body = test::readOwnFixture("responses/demo-search.sse");
    // Every line that starts with "event: " is dropped. The data lines and the blank separators
    // remain, each ended again with '\n'.
    QByteArray dataOnly;
    for (const QByteArray& line : body.split('\n'))
        if (!line.startsWith("event: "))
            dataOnly += line + '\n';
    const Outcome withLines = interpret(body);
    // split leaves an empty last element after the final '\n', and the loop turns it into one
    // extra '\n'. For example, "a\n\n" splits into "a", "" and "", which rebuilds as "a\n\n\n";
    // chopped(1) restores "a\n\n".
    const Outcome withoutLines = interpret(dataOnly.chopped(1));
    ASSERT_FALSE(withLines.error);
    ASSERT_FALSE(withoutLines.error);
    // The events compare equal only if the type read from each payload's "type" member matches the
    // type the event line gave.
    EXPECT_EQ(withoutLines.events, withLines.events);
}

TEST(Interpreter, RecordedLinesWithAndWithoutEventLines)
{
    // frameJsonLines turns each recorded JSON line into an event block, with an event line or
    // without one.
    QUORVEL_SHARED_FIXTURE_OR_SKIP(lines, "responses/responses-web-search-berlin.chunks.jsonl");
    // Both framings must give the same counts.
    for (const bool withEventLine : {true, false}) {
        SCOPED_TRACE(withEventLine);
        const Outcome run = interpret(test::frameJsonLines(lines, withEventLine));
        ASSERT_FALSE(run.error) << run.error->description().toStdString();
        int annotations = 0, searches = 0;
        for (const auto& e : run.events) {
            if (const auto* a = e.as<OutputTextAnnotationAddedEvent>()) {
                ++annotations;
                // The event keeps the underscore name, and its annotation stays raw JSON that can
                // be indexed by member.
                EXPECT_EQ(a->type, "response.output_text_annotation.added");
                EXPECT_EQ(a->annotation["type"], "url_citation");
            }
            if (e.eventCase == ResponseStreamEvent::Case::webSearchCall)
                ++searches;
        }
        // This recording holds exactly 6 url citations and 12 web search call events.
        EXPECT_EQ(annotations, 6);
        EXPECT_EQ(searches, 12);
    }

    // A 200 stream carrying the service's "error" event with nested details.
    QUORVEL_SHARED_FIXTURE_OR_SKIP(errorLines, "responses/responses-error-stream.chunks.jsonl");
    // The service's "error" event inside a successful stream is an ordinary event, not a
    // ClientError. It arrives as the third of four events, and the failed event follows it.
    const Outcome failed = interpret(test::frameJsonLines(errorLines, true));
    ASSERT_FALSE(failed.error);
    ASSERT_EQ(failed.events.size(), 4u);
    const auto* error = failed.events[2].as<ErrorEvent>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, QString("insufficient_quota"));
    EXPECT_TRUE(error->message.startsWith("You exceeded your current quota"));
    EXPECT_EQ(failed.events[3].eventCase, ResponseStreamEvent::Case::failed);
}

TEST(Interpreter, LegacyRecordingWithoutSequenceNumbersStopsAtTheFirstDelta)
{
    // This recording lacks sequence_number, so the first delta fails to decode. The events before
    // it have already been dispatched.
    QUORVEL_SHARED_FIXTURE_OR_SKIP(body, "responses/responses-text-2025-03-legacy.sse");
    const Outcome run = interpret(body);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.error->kind(), ClientError::Kind::decoding);
    EXPECT_TRUE(run.error->description().contains("sequence_number"));
    ASSERT_FALSE(run.events.empty());
    // The last event to get through before the failing delta is a content part.
    EXPECT_EQ(run.events.back().eventCase, ResponseStreamEvent::Case::contentPart);
}

// Any cut of a recorded body, and any piece size, gives the same events.
void expectSplitInvariance(const QByteArray& body)
{
    ASSERT_FALSE(body.isEmpty());
    const Outcome whole = interpret(body);
    ASSERT_FALSE(whole.error);
    // Every two-piece cut is tried, from 1 to size-1, so neither piece is empty. A 1000-byte body
    // gives 999 runs.
    for (qsizetype cut = 1; cut < body.size(); ++cut) {
        const Outcome split = interpret(std::vector<QByteArray>{body.left(cut), body.mid(cut)});
        ASSERT_FALSE(split.error) << cut;
        ASSERT_EQ(split.events, whole.events) << cut;
    }
    // mid clamps at the end, so the last piece may be shorter. For example, a 20-byte body in
    // pieces of 7 gives 7, 7 and 6 bytes.
    for (const qsizetype size : {1, 7, 16 * 1024}) {
        std::vector<QByteArray> pieces;
        for (qsizetype i = 0; i < body.size(); i += size)
            pieces.push_back(body.mid(i, size));
        // Only the events are compared for these piece sizes; errors are not checked here.
        EXPECT_EQ(interpret(pieces).events, whole.events) << size;
    }
}

TEST(Interpreter, OwnRecordingSplitAtEveryOffsetGivesTheSameEvents)
{
    expectSplitInvariance(test::readOwnFixture("responses/demo-search.sse"));
}

TEST(Interpreter, ServiceRecordingSplitAtEveryOffsetGivesTheSameEvents)
{
    QUORVEL_SHARED_FIXTURE_OR_SKIP(body, "responses/responses-text.sse");
    expectSplitInvariance(body);
}

TEST(Interpreter, DecodesTheEventsTheAppReads)
{
    // One payload and its expected outcome. A null caseName means decoding must fail with an error
    // whose description contains errorContains.
    struct Case {
        const char* name;
        QByteArray body;
        const char* caseName;  // nullptr: the stream ends with an error
        // An empty fragment is contained in any description, so the invalid UTF-8 case accepts any
        // wording.
        const char* errorContains = "";
    };
    // The "payload type differs" case sends a delta payload under a done event line, and the error
    // must name the event line's type. The dotted annotation name decodes here, although
    // isRecognizedType rejects it in the last test.
    const Case cases[] = {
        {"text delta", event("response.output_text.delta", kDelta), "outputText.delta"},
        {"text delta without sequence number",
         event(
             "response.output_text.delta",
             R"({"type":"response.output_text.delta","item_id":"m","output_index":0,"content_index":0,"delta":"Hi"})"),
         nullptr, "sequence_number"},
        {"text delta with a number as delta",
         event(
             "response.output_text.delta",
             R"({"type":"response.output_text.delta","item_id":"m","output_index":0,"content_index":0,"delta":5,"sequence_number":1})"),
         nullptr, "delta"},
        {"type taken from the data", "data: " + QByteArray::fromStdString(kDelta) + "\n\n", "outputText.delta"},
        {"web search completed from the data",
         R"(data: {"type":"response.web_search_call.completed","output_index":1,"item_id":"ws_1","sequence_number":9})"
         "\n\n",
         "webSearchCall.completed"},
        {"annotation with the dotted name",
         event(
             "response.output_text.annotation.added",
             R"({"type":"response.output_text.annotation.added","item_id":"m","output_index":0,"content_index":0,"annotation_index":0,"sequence_number":3,"annotation":{"type":"url_citation","url":"https://a.example","title":"A","start_index":0,"end_index":3}})"),
         "outputTextAnnotation.added"},
        {"reasoning delta object",
         event(
             "response.reasoning.delta",
             R"({"type":"response.reasoning.delta","item_id":"r","output_index":0,"content_index":0,"delta":{"text":"think"},"sequence_number":2})"),
         "reasoning.delta"},
        {"reasoning text delta",
         event(
             "response.reasoning_text.delta",
             R"({"type":"response.reasoning_text.delta","item_id":"r","output_index":0,"content_index":0,"delta":"raw","sequence_number":2})"),
         "reasoningText.delta"},
        {"flat error event",
         event("error", R"({"type":"error","code":null,"message":"Oops","param":null,"sequence_number":1})"), "error"},
        {"unknown output item",
         event(
             "response.output_item.added",
             R"({"type":"response.output_item.added","output_index":0,"sequence_number":1,"item":{"type":"hologram","id":"h"}})"),
         nullptr, "None of the known OutputItem cases could be decoded."},
        {"output item missing required member",
         event(
             "response.output_item.added",
             R"({"type":"response.output_item.added","output_index":0,"sequence_number":1,"item":{"type":"message","id":"m"}})"),
         nullptr, "None of the known OutputItem cases could be decoded."},
        {"payload type differs from the event line", event("response.output_text.done", kDelta), nullptr,
         "response.output_text.done"},
        {"garbage JSON", event("response.output_text.delta", "{\"type\":"), nullptr, "response.output_text.delta"},
        {"invalid UTF-8 in the JSON", event("response.output_text.delta", "{\"type\":\"\xFF\"}"), nullptr, ""},
        {"response without its required members",
         event("response.created", R"({"type":"response.created","sequence_number":0,"response":{"id":"r"}})"), nullptr,
         "response.created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = interpret(c.body);
        if (c.caseName) {
            ASSERT_FALSE(run.error) << run.error->description().toStdString();
            // A valid payload must give exactly one event, whose caseName matches the expected
            // name.
            ASSERT_EQ(run.events.size(), 1u);
            EXPECT_EQ(run.events[0].caseName().toStdString(), c.caseName);
        } else {
            ASSERT_TRUE(run.error);
            // Each failing payload must be reported as a decoding error, not as an error response.
            EXPECT_EQ(run.error->kind(), ClientError::Kind::decoding);
            EXPECT_TRUE(run.error->description().contains(QString::fromUtf8(c.errorContains)))
                << run.error->description().toStdString();
        }
    }
}

TEST(Interpreter, ReadsTheMembersOfTheEvents)
{
    // The error event here uses the nested form, with type, code and message inside "error". The
    // table above used the flat form.
    const Outcome run = interpret(
        event("response.output_text.delta", kDelta) +
        event(
            "response.reasoning.delta",
            R"({"type":"response.reasoning.delta","item_id":"r","output_index":0,"content_index":0,"delta":{"text":"why"},"sequence_number":5})") +
        event(
            "response.reasoning_summary_text.delta",
            R"({"type":"response.reasoning_summary_text.delta","item_id":"r","output_index":0,"summary_index":1,"delta":"sum","sequence_number":6})") +
        event(
            "error",
            R"({"type":"error","sequence_number":7,"error":{"type":"server_error","code":"boom","message":"Nested","param":null}})"));
    ASSERT_FALSE(run.error);
    ASSERT_EQ(run.events.size(), 4u);
    const auto* delta = run.events[0].as<OutputTextDeltaEvent>();
    ASSERT_NE(delta, nullptr);
    EXPECT_EQ(delta->delta, "Hi");
    EXPECT_EQ(delta->itemId, "msg_1");
    EXPECT_EQ(delta->sequenceNumber, 4);
    // A reasoning delta given as the object {"text":"why"} yields its text, and a summary delta
    // yields its delta string. Both come through reasoningDeltaText.
    EXPECT_EQ(run.events[1].reasoningDeltaText(), QString("why"));
    EXPECT_EQ(run.events[2].reasoningDeltaText(), QString("sum"));
    // A summary delta is held as a ReasoningTextDeltaEvent that carries summaryIndex 1.
    EXPECT_EQ(run.events[2].as<ReasoningTextDeltaEvent>()->summaryIndex, 1);
    const auto* error = run.events[3].as<ErrorEvent>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, "Nested");
    EXPECT_EQ(error->code, QString("boom"));
    EXPECT_EQ(error->errorType, QString("server_error"));
}

TEST(Interpreter, UnknownTypesAreSkippedAndTheStreamGoesOn)
{
    // "data: [DONE]" has no event line and no JSON type, so it takes the server-sent events
    // default type "message". Like the unknown type, it is skipped and the stream goes on.
    const Outcome run = interpret(event("response.output_text.delta", kDelta) +
                                  event("response.brand_new.thing", R"({"type":"response.brand_new.thing"})") +
                                  "data: [DONE]\n\n" + event("response.output_text.delta", kDelta));
    EXPECT_FALSE(run.error);
    EXPECT_EQ(run.events.size(), 2u);
    EXPECT_EQ(run.skipped, (std::vector<QString>{"response.brand_new.thing", "message"}));
}

TEST(Interpreter, WholeChunkErrorBodyEndsTheStream)
{
    // The middle chunk is a bare JSON error body arriving between events. It becomes an
    // errorResponse whose description is the message. Only one event is counted because interpret
    // drops events after the first error.
    const Outcome run = interpret(std::vector<QByteArray>{
        event("response.output_text.delta", kDelta),
        R"({"error":{"message":"Quota exceeded","type":"insufficient_quota","param":null,"code":"insufficient_quota"}})",
        event("response.output_text.delta", kDelta)});
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.error->kind(), ClientError::Kind::errorResponse);
    EXPECT_EQ(run.error->description(), "Quota exceeded");
    EXPECT_EQ(run.events.size(), 1u);

    // The same object as an event's data is just an event of type "message".
    const Outcome inData = interpret(QByteArray(R"(data: {"error":{"message":"m","type":"t"}})") + "\n\n");
    EXPECT_FALSE(inData.error);
    EXPECT_EQ(inData.skipped, std::vector<QString>{"message"});
}

TEST(Interpreter, AJsonBodyIsAnErrorHoweverItArrivesAndNeverAnEmptyAnswer)
{
    // A complete error body, later cut into 7-byte pieces with a shorter last piece.
    const QByteArray quota =
        R"({"error":{"message":"Quota exceeded","type":"insufficient_quota","param":null,"code":"insufficient_quota"}})";
    std::vector<QByteArray> pieces;
    for (qsizetype i = 0; i < quota.size(); i += 7)
        pieces.push_back(quota.mid(i, 7));
    // param holds 100000 nested arrays, and the body is split after its first 5000 bytes.
    QByteArray deep = R"({"error":{"message":"m","type":"t","param":)";
    deep += QByteArray(100000, '[') + QByteArray(100000, ']') + "}}";

    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
        ClientError::Kind kind;
        const char* description;  // nullptr: any
    };
    // Leading blank lines and spaces are allowed before an error body. A body nested too deep,
    // JSON of another shape, or a cut-short body is a decoding error instead.
    const Case cases[] = {
        {"cut into pieces", pieces, ClientError::Kind::errorResponse, "Quota exceeded"},
        {"after blank lines", {"\r\n\n  " + quota}, ClientError::Kind::errorResponse, "Quota exceeded"},
        {"nested too deep to read", {deep.left(5000), deep.mid(5000)}, ClientError::Kind::decoding, nullptr},
        {"JSON of another shape", {R"({"choices":[]})"}, ClientError::Kind::decoding, nullptr},
        {"cut short", {quota.left(30)}, ClientError::Kind::decoding, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = interpret(c.chunks);
        ASSERT_TRUE(run.error);
        EXPECT_EQ(run.error->kind(), c.kind);
        if (c.description) {
            EXPECT_EQ(run.error->description(), c.description);
        }
        // No case may produce an event, so none of them can pass as an empty answer.
        EXPECT_TRUE(run.events.empty());
    }
}

TEST(Interpreter, EveryRecognisedTypeNeedsItsOwnTypeInThePayload)
{
    const char* types[] = {"response.created",
                           "response.audio.done",
                           "response.mcp_list_tools.failed",
                           "response.reasoning_text.delta",
                           "response.output_text_annotation.added",
                           "error"};
    // Each type is recognised. A payload whose "type" differs from it must fail to decode rather
    // than be skipped.
    for (const char* type : types) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(ModelResponseEventsStreamInterpreter::isRecognizedType(type));
        const Outcome run = interpret(event(type, R"({"type":"something.else","sequence_number":1})"));
        ASSERT_TRUE(run.error);
        EXPECT_EQ(run.error->kind(), ClientError::Kind::decoding);
    }
    // Only the underscore spelling of the annotation type is recognised, not the dotted one.
    EXPECT_FALSE(ModelResponseEventsStreamInterpreter::isRecognizedType("response.output_text.annotation.added"));
}

}  // namespace
