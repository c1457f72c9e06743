// Chat Completions without the network: the request body made from a
// Responses query, the stream decoded into Responses events (fed whole and a
// byte at a time), and the shortcut for frequent chunks against the full
// decoder.
#include "client/ChatCompletionChunk.h"
#include "client/ChatCompletionsQuery.h"
#include "client/ChatCompletionsStreamInterpreter.h"
#include "client/ServerSentEventsStreamParser.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace quorvel;
using Q = CreateModelResponseQuery;

namespace {

using Interpreter = ChatCompletionsStreamInterpreter;

// What a stream came to, as the controller would see it.
struct Outcome {
    // Text deltas are appended in arrival order, so a split answer such as "Hel" then "lo!" comes
    // out as "Hello!".
    QString text;
    QString reasoning;
    std::optional<QString> errorEvent;  // the message of an "error" event
    // The code of that error event, for example "length" for a length finish or the service's own
    // code such as "invalid_api_key".
    std::optional<QString> errorCode;
    std::optional<ClientError> error;  // the error the stream ended with
    bool completed = false;            // a response.completed event
    bool done = false;                 // "[DONE]" reported
    int events = 0;
};

// Feeds body to a fresh interpreter in slices of piece bytes, the last one shorter. A 10-byte body
// with piece 3 goes in as 3, 3, 3 and 1 bytes. The callbacks then gather an Outcome. piece must be
// at least 1, or the loop never advances.
Outcome interpret(const QByteArray& body, qsizetype piece)
{
    Outcome out;
    Interpreter interpreter;
    // Every event must be one of four kinds: text delta, reasoning delta, error or completed. Any
    // other kind fails the test. So does any event that comes after a completed or error event.
    interpreter.onEventDispatched = [&out](ResponseStreamEvent&& e) {
        ++out.events;
        // Nothing follows the end of an answer.
        EXPECT_FALSE(out.completed || out.errorEvent) << e.type.toStdString();
        if (const auto* d = e.as<OutputTextDeltaEvent>())
            out.text += d->delta;
        else if (const auto reasoning = e.reasoningDeltaText())
            out.reasoning += *reasoning;
        else if (const auto* error = e.as<ErrorEvent>()) {
            out.errorEvent = error->message;
            out.errorCode = error->code;
        } else if (e.eventCase == ResponseStreamEvent::Case::completed)
            out.completed = true;
        else
            ADD_FAILURE() << "unexpected event " << e.type.toStdString();
    };
    // A stream may end with at most one error. A second one fails the test and replaces the first.
    interpreter.onError = [&out](ClientError&& e) {
        EXPECT_FALSE(out.error) << "a second error: " << e.description().toStdString();
        out.error = std::move(e);
    };
    interpreter.onDone = [&out] { out.done = true; };
    // sliced takes a start and a length. The min keeps the last slice inside the body.
    for (qsizetype at = 0; at < body.size(); at += piece)
        interpreter.processData(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)));
    // The table's cut-off cases expect an error of kind url from here, even though no slice
    // carried an error. So finish() with no argument is where a stream with neither a finish
    // reason nor [DONE] is judged.
    interpreter.finish();
    return out;
}

// Builds one SSE data frame with a single choice at index 0. delta and finish are raw JSON spliced
// in as they are. finish defaults to the literal null, and a reason must be passed quoted, as
// R"("stop")". A malformed delta gives a malformed frame.
QByteArray chunk(const QByteArray& delta, const QByteArray& finish = "null")
{
    return R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":)" +
           delta + R"(,"finish_reason":)" + finish + "}]}\n\n";
}

// text is spliced unquoted, so callers pass a JSON string with its quotes, as R"("Hel")". Passing
// 5 is how the wrong-type case is built.
QByteArray content(const QByteArray& text)
{
    return chunk(R"({"content":)" + text + "}");
}

const QByteArray kRole = chunk(R"({"role":"assistant","content":""})");
const QByteArray kStop = chunk("{}", R"("stop")");
// A chunk with an empty choices list that carries only token counts. It follows the finish reason,
// as requested by stream_options.include_usage.
const QByteArray kUsage =
    R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1,"model":"m","choices":[],"usage":{"prompt_tokens":5,"completion_tokens":3,"total_tokens":8}})"
    "\n\n";
const QByteArray kDone = "data: [DONE]\n\n";

}  // namespace

// The body is compared as one exact string, so both member order and escaping are checked.
TEST(ChatCompletionsQuery, ConversationBodyIsExact)
{
    // As the conversation's query builder writes it: the document already
    // flattened into the user's text, the image as a data URL, web search asked for.
    Q q;
    // The instructions become a leading system message. A message with only text keeps a plain
    // string as content. The mixed text-and-image message becomes a list of typed parts, with the
    // image as an image_url object.
    q.model = "llama3.2-vision";
    q.instructions = "You are a helpful AI assistant.\n\nAnswer briefly.";
    q.stream = true;
    // The expected body writes maxOutputTokens as max_tokens. stream true also brings
    // stream_options with include_usage.
    q.maxOutputTokens = 512;
    // The web search tool is asked for, yet the expected body has no tools member.
    q.tools = QList<Q::Tool>{Q::WebSearchTool{}};
    Q::EasyInputMessage first{Q::EasyInputMessage::Role::user,
                              QString("---\nDocument content:\nDocument title: notes.txt\nDocument contents:\nMilk, "
                                      "eggs\n---\n\nWhat is on my list?")};
    Q::EasyInputMessage answer{Q::EasyInputMessage::Role::assistant, QString("Milk and eggs.")};
    Q::InputImage image;
    image.imageUrl = "data:image/png;base64,iVBORw0KGgo=";
    Q::EasyInputMessage second{Q::EasyInputMessage::Role::user,
                               QList<Q::InputContent>{Q::InputText{"And in this picture?"}, image}};
    q.input = QList<Q::InputItem>{first, answer, second};

    EXPECT_EQ(
        ChatCompletionsQuery::encoded(q).toStdString(),
        R"({"model":"llama3.2-vision","messages":[)"
        R"({"role":"system","content":"You are a helpful AI assistant.\n\nAnswer briefly."},)"
        R"({"role":"user","content":"---\nDocument content:\nDocument title: notes.txt\nDocument contents:\nMilk, eggs\n---\n\nWhat is on my list?"},)"
        R"({"role":"assistant","content":"Milk and eggs."},)"
        R"({"role":"user","content":[{"type":"text","text":"And in this picture?"},)"
        R"({"type":"image_url","image_url":{"url":"data:image/png;base64,iVBORw0KGgo="}}]}],)"
        R"("stream":true,"stream_options":{"include_usage":true},"max_tokens":512})");
}

// Covers input given as plain text, member mapping, and which parts are dropped.
TEST(ChatCompletionsQuery, OtherInputFormsAndMembers)
{
    Q q;
    q.model = "m";
    q.input = QString("Just text");
    q.temperature = 0.5;
    // store is set here but does not appear in the expected body.
    q.store = true;
    Q::InputImage low;
    low.imageUrl = "data:image/jpeg;base64,AA==";
    low.detail = Q::InputImage::Detail::low;
    Q::InputImage uploaded;
    uploaded.fileId = "file-1";
    const auto body = ChatCompletionsQuery::body(q);
    // The bare string input becomes a single user message. temperature is written, and with stream
    // not set the body has no stream member.
    EXPECT_EQ(body.dump(), R"({"model":"m","messages":[{"role":"user","content":"Just text"}],"temperature":0.5})");

    // The developer role is written as system. The item reference leaves no message. Text-only
    // parts are joined with a newline into one string ("a" and "b" give "a\nb"). The image given
    // only by fileId is dropped, while the data-URL image keeps its detail as "low".
    q.input = QList<Q::InputItem>{
        Q::EasyInputMessage{Q::EasyInputMessage::Role::developer, QString("Be terse.")},
        Q::ItemReference{"msg_1"},
        Q::EasyInputMessage{Q::EasyInputMessage::Role::user,
                            QList<Q::InputContent>{Q::InputText{"a"}, Q::InputText{"b"}}},
        Q::EasyInputMessage{Q::EasyInputMessage::Role::user, QList<Q::InputContent>{Q::InputText{"c"}, low, uploaded}},
    };
    // An explicit false is written as "stream":false, but stream_options comes only with
    // streaming.
    q.stream = false;
    EXPECT_EQ(ChatCompletionsQuery::body(q)["messages"].dump(),
              R"([{"role":"system","content":"Be terse."},{"role":"user","content":"a\nb"},)"
              R"({"role":"user","content":[{"type":"text","text":"c"},)"
              R"({"type":"image_url","image_url":{"url":"data:image/jpeg;base64,AA==","detail":"low"}}]}])");
    EXPECT_EQ(ChatCompletionsQuery::body(q)["stream"], false);
    EXPECT_FALSE(ChatCompletionsQuery::body(q).contains("stream_options"));
}

TEST(ChatCompletionsStream, DecodesEveryKindOfStreamWholeAndByteByByte)
{
    const QString noText;
    // errorEvent is the message of an error event, while error is the kind of error the stream
    // ended with. Cases with either one expect completed false.
    struct Case {
        const char* name;
        QByteArray body;
        QString text;
        QString reasoning;
        std::optional<QString> errorEvent;
        std::optional<ClientError::Kind> error;
        bool completed;
    };
    // A length or content_filter finish keeps the text so far. It then reports an error event
    // carrying one of these sentences instead of a completed event.
    const QString length = Interpreter::kLengthSentence;
    const QString filter = Interpreter::kContentFilterSentence;
    // The <think> cases show a block being recognised only at the start of the answer, after white
    // space. Its tags may be split across deltas. The white space after the closing tag is
    // dropped, but the answer's own indentation is kept. An unclosed block sends everything after
    // the tag to reasoning. A lookalike tag such as <thinking>, or a block after other text,
    // passes through as text.
    const Case cases[] = {
        {"as the llama.cpp and Ollama servers send it",
         kRole + content(R"("Hel")") + content(R"("lo!")") + kStop + kUsage + kDone,
         "Hello!",
         noText,
         {},
         {},
         true},
        {"reasoning_content deltas first",
         kRole + chunk(R"({"reasoning_content":"Let me"})") + chunk(R"({"reasoning_content":" think."})") +
             content(R"("Yes.")") + kStop + kDone,
         "Yes.",
         "Let me think.",
         {},
         {},
         true},
        {"reasoning deltas, content null beside them",
         chunk(R"({"role":"assistant","content":null,"reasoning":"Hm"})") + content(R"("Ok")") + kStop + kDone,
         "Ok",
         "Hm",
         {},
         {},
         true},
        {"a <think> block cut across deltas",
         content(R"("<th")") + content(R"("ink>\nI think")") + content(R"(" so</thi")") + content(R"("nk>\n\nAn")") +
             content(R"("swer")") + kStop + kDone,
         "Answer",
         "\nI think so",
         {},
         {},
         true},
        {"a <think> block after white space, the answer indented",
         content(R"("\n \n<think>r</think>  \n\n    code")") + kStop + kDone,
         "    code",
         "r",
         {},
         {},
         true},
        {"a <think> block never closed",
         content(R"("<think>abc")") + content(R"(" def </th")") + kStop + kDone,
         noText,
         "abc def </th",
         {},
         {},
         true},
        {"text without a block passes untouched",
         content(R"("\n  Hello <think>")") + content(R"(" not a block</think>")") + kStop + kDone,
         "\n  Hello <think> not a block</think>",
         noText,
         {},
         {},
         true},
        {"a tag that only begins like one",
         content(R"(" <thin")") + content(R"("king>")") + kStop + kDone,
         " <thinking>",
         noText,
         {},
         {},
         true},
        {"an answer of white space only", content(R"("\n\n")") + kStop + kDone, "\n\n", noText, {}, {}, true},
        {"finish reason length keeps the text",
         content(R"("Half an")") + chunk("{}", R"("length")") + kUsage + kDone,
         "Half an",
         noText,
         length,
         {},
         false},
        {"finish reason content_filter",
         content(R"("Well")") + chunk("{}", R"("content_filter")") + kDone,
         "Well",
         noText,
         filter,
         {},
         false},
        {"tool calls end the answer as it stands",
         content(R"("Let me look")") +
             chunk(
                 R"({"tool_calls":[{"index":0,"id":"c","type":"function","function":{"name":"f","arguments":"{}"}}]})") +
             chunk("{}", R"("tool_calls")") + kDone,
         "Let me look",
         noText,
         {},
         {},
         true},
        {"[DONE] without a finish reason", content(R"("Fine")") + kDone, "Fine", noText, {}, {}, true},
        {"a finish reason and no [DONE]", content(R"("Fine")") + kStop, "Fine", noText, {}, {}, true},
        {"finish reason in the last text chunk, then usage",
         chunk(R"({"content":"All"})", R"("stop")") + kUsage + kDone,
         "All",
         noText,
         {},
         {},
         true},
        {"an error object mid-stream",
         content(R"("So far")") +
             R"(data: {"error":{"message":"The model crashed.","type":"server_error","param":null,"code":500}})"
             "\n\n" +
             content(R"(" never")") + kDone,
         "So far",
         noText,
         QString("The model crashed."),
         {},
         false},
        {"a flat error object",
         R"(data: {"object":"error","message":"Context too long.","type":"BadRequestError","param":null,"code":400})"
         "\n\n",
         noText,
         noText,
         QString("Context too long."),
         {},
         false},
        {"an error that is only text",
         "data: {\"error\":\"model is loading\"}\n\n",
         noText,
         noText,
         QString("model is loading"),
         {},
         false},
        {"malformed JSON",
         content(R"("ok")") + "data: {\"choices\":[{\"delta\":\n\n" + kDone,
         "ok",
         noText,
         {},
         ClientError::Kind::decoding,
         false},
        {"a member of the wrong type", content("5") + kDone, noText, noText, {}, ClientError::Kind::decoding, false},
        {"deep nesting",
         "data: {\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}\n\n",
         noText,
         noText,
         {},
         ClientError::Kind::decoding,
         false},
        {"bad UTF-8",
         content(R"("ok")") + content("\" caf\xC3( \xFF\"") + kDone,
         "ok",
         noText,
         {},
         ClientError::Kind::decoding,
         false},
        {"cut off: no finish reason, no [DONE]",
         kRole + content(R"("Some")") + content(R"(" <think>")"),
         "Some <think>",
         noText,
         {},
         ClientError::Kind::url,
         false},
        {"cut off inside a leading block",
         content(R"("<think>half</thi")"),
         noText,
         "half</thi",
         {},
         ClientError::Kind::url,
         false},
        {"an error body instead of a stream",
         R"({"error":{"message":"Invalid API key","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})",
         noText,
         noText,
         {},
         ClientError::Kind::errorResponse,
         false},
        {"JSON that is no error body",
         R"({"choices":[{"message":{"content":"x"}}]})",
         noText,
         noText,
         {},
         ClientError::Kind::decoding,
         false},
        {"nothing at all", "", noText, noText, {}, ClientError::Kind::url, false},
        {"comments, empty data and CR line ends",
         ": keep-alive\r\n\r\ndata:\r\n\r\n" + content(R"("x")").replace("\n", "\r\n") + kDone,
         "x",
         noText,
         {},
         {},
         true},
    };
    // Every case runs twice and must give the same outcome whether fed whole or a byte at a time.
    for (const Case& c : cases) {
        // body.size() + 1 is larger than the body, so the whole run uses one slice. For the empty
        // body it is still 1.
        for (const qsizetype piece : {c.body.size() + 1, qsizetype(1)}) {
            SCOPED_TRACE(std::string(c.name) + (piece == 1 ? ", a byte at a time" : ", whole"));
            const Outcome out = interpret(c.body, std::max<qsizetype>(piece, 1));
            EXPECT_EQ(out.text, c.text);
            EXPECT_EQ(out.reasoning, c.reasoning);
            EXPECT_EQ(out.errorEvent, c.errorEvent);
            // Only the kind is compared. The description is printed to explain a mismatch.
            EXPECT_EQ(out.error ? std::optional(out.error->kind()) : std::nullopt, c.error)
                << (out.error ? out.error->description().toStdString() : "");
            EXPECT_EQ(out.completed, c.completed);
        }
    }
}

TEST(ChatCompletionsStream, EndsKeepTheirDetails)
{
    // A stream cut short inside an answer ends with a URL error whose code is
    // networkConnectionLost.
    const Outcome cut = interpret(content(R"("Some")"), 3);
    ASSERT_TRUE(cut.error && cut.error->urlError());
    EXPECT_EQ(cut.error->urlError()->code, URLError::networkConnectionLost);

    // After the length finish reason nothing more is read, so the [DONE] that follows is never
    // reported.
    const Outcome length = interpret(content(R"("Half")") + chunk("{}", R"("length")") + kDone, 7);
    EXPECT_EQ(length.errorCode, QString("length"));
    EXPECT_FALSE(length.done) << "nothing after the finish reason is read";

    const Outcome service =
        interpret(R"(data: {"error":{"message":"Bad key.","type":"invalid_request_error","code":"invalid_api_key"}})"
                  "\n\n",
                  5);
    EXPECT_EQ(service.errorCode, QString("invalid_api_key"));

    // Data after [DONE] is ignored, so "after" never reaches the text.
    const Outcome whole = interpret(content(R"("x")") + kStop + kUsage + kDone + content(R"("after")"), 4);
    EXPECT_TRUE(whole.done);
    EXPECT_EQ(whole.text, "x");

    // A connection that fails after the finish reason lost nothing; one that
    // fails before it ends with its own error.
    Interpreter interpreter;
    std::optional<ClientError> error;
    interpreter.onError = [&error](ClientError&& e) { error = std::move(e); };
    // Once a finish reason has been seen, finishing with a connection error reports nothing.
    interpreter.processData(content(R"("x")") + kStop);
    interpreter.finish(ClientError(URLError{URLError::networkConnectionLost, "lost"}));
    EXPECT_FALSE(error);
    Interpreter cutShort;
    cutShort.onError = [&error](ClientError&& e) { error = std::move(e); };
    cutShort.processData(content(R"("x")"));
    // Before a finish reason, the error given to finish is the one reported. Its own code,
    // timedOut, comes through rather than networkConnectionLost.
    cutShort.finish(ClientError(URLError{URLError::timedOut, "timed out"}));
    ASSERT_TRUE(error && error->urlError());
    EXPECT_EQ(error->urlError()->code, URLError::timedOut);
}

TEST(ChatCompletionsStream, ServerShapedRecordings)
{
    struct Case {
        const char* file;
        QString text;
        QString reasoning;
    };
    const Case cases[] = {
        {"llama-server-think.sse", "2 + 2 equals **4**.",
         "\nOkay, the user asks for 2 + 2. That is 4. I should answer briefly.\n"},
        {"ollama-reasoning.sse", "Hello! How can I help you today?", "The user greets me. I'll greet back."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // An empty result is taken as a fixture that is missing or unreadable, and it stops the
        // case.
        const QByteArray body = test::readOwnFixture(QStringLiteral("chat-completions/") + c.file);
        ASSERT_FALSE(body.isEmpty());
        // Single bytes, an uneven 97-byte split and the whole body must all decode to the same
        // text and reasoning, and the stream must end completed and done.
        for (const qsizetype piece : {qsizetype(1), qsizetype(97), body.size()}) {
            const Outcome out = interpret(body, piece);
            EXPECT_EQ(out.text, c.text);
            EXPECT_EQ(out.reasoning, c.reasoning);
            EXPECT_TRUE(out.completed && out.done && !out.error && !out.errorEvent);
        }
    }
}

namespace {

// Compares the two decoders on one chunk's data; true when the shortcut read it.
bool expectAgreement(const QByteArray& data)
{
    // When the shortcut declines, the full decoder is not run at all, so declining is never a
    // disagreement.
    const auto quick = ChatCompletionChunk::decodeFrequent(data);
    if (!quick)
        return false;
    // The full decoder shows refusal by throwing. A throw here means the shortcut accepted data
    // the decoder rejects.
    try {
        EXPECT_EQ(*quick, ChatCompletionChunk::decode(data)) << data.toStdString();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the shortcut read what the decoder refuses (" << e.what() << "): " << data.toStdString();
    }
    // Returns true even when the two disagreed. The count measures how much the shortcut read, and
    // the EXPECT records any disagreement.
    return true;
}

// Runs every *.sse file directly in folder through the SSE parser. Each data payload except [DONE]
// is added to chunks (a running total the caller owns) and checked. Returns how many of them the
// shortcut read.
int checkRecordings(const QString& folder, int& chunks)
{
    int read = 0;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.sse")}, QDir::Files)) {
        QFile f(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        ServerSentEventsStreamParser parser;
        parser.onEventDispatched = [&](ServerSentEventsStreamParser::Event&& e) {
            if (e.data == "[DONE]")
                return;
            SCOPED_TRACE(name.toStdString());
            ++chunks;
            // A bool adds 0 or 1.
            read += expectAgreement(e.data);
        };
        parser.processData(f.readAll());
        parser.finish();
    }
    return read;
}

}  // namespace

TEST(ChatCompletionChunkShortcut, AgreesWithTheDecoderOnEveryRecordedChunk)
{
    int chunks = 0;
    const int read = checkRecordings(test::ownFixturePath(QStringLiteral("chat-completions")), chunks);
    // The lower bound keeps a wrong path or an empty folder from passing, since 0 read of 0 chunks
    // would otherwise satisfy the next check.
    EXPECT_GT(chunks, 500);
    // Every chunk of these recordings is of the frequent kind.
    EXPECT_EQ(read, chunks);
}

TEST(ChatCompletionChunkShortcut, ReadsWhatItCanBeSureOfAndLeavesTheRest)
{
    // Builds a chunk object with one choice. extra is spliced in as further top-level members
    // before the closing brace, so it must start with a comma.
    const auto withDelta = [](const QByteArray& delta, const QByteArray& extra = {}) {
        return R"({"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":)" + delta +
               R"(,"logprobs":null,"finish_reason":null}])" + extra + "}";
    };
    struct Case {
        const char* name;
        QByteArray data;
        bool read;  // whether the shortcut must read it (it must always agree)
    };
    // The false cases are the ones the shortcut must leave to the full decoder. They include
    // numbers beyond a double (while a huge integer is read), both error forms, members of the
    // wrong type, nesting 40 deep, an escaped key at the top level, invalid UTF-8 or a lone
    // surrogate anywhere, a trailing comma, a cut, trailing text and a non-object.
    const Case cases[] = {
        {"content", withDelta(R"({"content":"Hi"})"), true},
        {"role only", withDelta(R"({"role":"assistant","content":""})"), true},
        {"reasoning_content", withDelta(R"({"reasoning_content":"Hm","content":null})"), true},
        {"reasoning", withDelta(R"({"reasoning":"Hm"})"), true},
        {"both reasoning members, the first empty", withDelta(R"({"reasoning_content":"","reasoning":"Hm"})"), true},
        {"escapes and UTF-8", withDelta(R"({"content":"a\"b\n\u00e9 \ud83d\ude00 é"})"), true},
        {"an escaped key inside a skipped member", withDelta(R"({"content":"x"})", R"(,"meta":{"k\u0065y":[1,{}]})"),
         true},
        {"usage and timings beside", withDelta(R"({"content":"x"})", R"(,"usage":{"a":1,"b":[1.5e3,null]})"), true},
        {"the usage chunk", R"({"id":"c","choices":[],"usage":{"prompt_tokens":1}})", true},
        {"no choices member", R"({"id":"c"})", true},
        {"choices null", R"({"choices":null})", true},
        {"two choices", R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})", true},
        {"no delta", R"({"choices":[{"index":0,"finish_reason":"stop"}]})", true},
        {"tool calls", withDelta(R"({"tool_calls":[{"index":0,"function":{"arguments":"{\"a\":1}"}}]})"), true},
        {"huge numbers elsewhere", withDelta(R"({"content":"x"})", R"(,"created":123456789012345678901234567890)"),
         true},
        {"a number past a double", withDelta(R"({"content":"x"})", R"(,"x":1e400)"), false},
        {"a nested number past a double", withDelta(R"({"content":"x"})", R"(,"x":[-1e999])"), false},
        {"an error member", R"({"error":{"message":"m"}})", false},
        {"the flat error form", R"({"object":"error","message":"m"})", false},
        {"content of another type", withDelta(R"({"content":["x"]})"), false},
        {"reasoning of another type", withDelta(R"({"reasoning":{"text":"x"}})"), false},
        {"a finish reason of another type", R"({"choices":[{"delta":{},"finish_reason":1}]})", false},
        {"choices not a list", R"({"choices":{}})", false},
        {"a choice not an object", R"({"choices":[1]})", false},
        {"deep nesting", withDelta(R"({"content":"x"})", ",\"a\":" + QByteArray(40, '[') + QByteArray(40, ']')), false},
        {"an escaped key at the top", withDelta(R"({"content":"x"})").replace("\"choices\"", "\"ch\\u006fices\""),
         false},
        {"invalid UTF-8", withDelta("{\"content\":\"\xC3\x28\"}"), false},
        {"invalid UTF-8 in a skipped member", withDelta(R"({"content":"x"})", ",\"m\":[\"\xFF\"]"), false},
        {"a lone surrogate", withDelta(R"({"content":"\ud83d"})"), false},
        {"a trailing comma inside", withDelta(R"({"content":"x",})"), false},
        {"cut short", withDelta(R"({"content":"x"})").chopped(3), false},
        {"text after the object", withDelta(R"({"content":"x"})") + "]", false},
        {"not an object", "[1]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A false case passes as long as the shortcut declines. A true case also needs the full
        // decoder to agree inside expectAgreement.
        EXPECT_EQ(expectAgreement(c.data), c.read);
    }
}
