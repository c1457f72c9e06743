// JSON form of the conversation records: writing order and omissions, the
// tolerant reading rules, and the decoding errors.
#include "models/Chat.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace quorvel;

namespace {

// A fixed "now" is handed to the decoders. It is what a missing or unreadable timestamp reads as,
// which keeps the expected values exact.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1735000000000LL, Qt::UTC);

Json parse(const char* text)
{
    return Json::parse(text);
}

// The order checks depend on `Json` iterating its keys in the order they were written.
std::vector<std::string> keysOf(const Json& j)
{
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

bool isLowercaseUuid(const QString& s)
{
    // The pattern is static, so it is compiled once and reused by every call.
    static const QRegularExpression re("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    return re.match(s).hasMatch();
}

Message sampleMessage()
{
    Message m;
    m.id = "m1";
    m.role = MessageRole::assistant;
    m.content = "Hello";
    // This instant is written back as "2025-01-31T12:34:56.789Z", as the first JSON test checks.
    m.timestamp = QDateTime::fromMSecsSinceEpoch(1738326896789LL, Qt::UTC);
    return m;
}

}  // namespace

// A bare message still writes `isThinking`, `isCollapsed` and `isStreaming`, and leaves out empty
// optional keys. `isCollapsed` is true by default.
TEST(MessageJson, MinimalMessageOmitsDefaultsAndWritesIsoTimestamp)
{
    const Json j = sampleMessage();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "role", "content", "isThinking", "timestamp", "isCollapsed",
                                                   "isStreaming"}));
    EXPECT_EQ(j["timestamp"], "2025-01-31T12:34:56.789Z");
    EXPECT_EQ(j["isCollapsed"], true);
}

// Every filled field is written in a fixed order. The web search state goes under the key
// "webSearch", and content chunks are never written.
TEST(MessageJson, FullMessageWritesEveryKeyInOrderAndWebSearchUnderOldKey)
{
    Message m = sampleMessage();
    m.thoughts = "hmm";
    m.streamError = "Request timed out.";
    m.isRequestError = true;
    m.generationTimeSeconds = 2.5;
    m.webSearchState = WebSearchState{std::nullopt, WebSearchStatus::completed, {{"s1", "T", "https://a.example"}}, {}};
    m.urlFetches = {{"f1", "https://b.example", URLFetchStatus::completed}};
    Attachment a;
    a.id = "a1";
    a.fileName = "notes.txt";
    a.textContent = "x";
    m.attachments = {a};
    m.annotations = QList<Annotation>{{"url_citation", {"T", "https://a.example", 1, 5}}};
    m.contentChunks = {{"c", ContentChunkType::paragraph(), "Hello", true}};

    const Json j = m;
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "role", "content", "thoughts", "isThinking", "timestamp",
                                                   "isCollapsed", "isStreaming", "streamError", "isRequestError",
                                                   "generationTimeSeconds", "webSearch", "urlFetches", "attachments",
                                                   "annotations"}));
    // Each source keeps its id.
    EXPECT_EQ(j["webSearch"].dump(), R"({"status":"completed","sources":[{"id":"s1","title":"T","url":"https://a.example"}]})");
    EXPECT_EQ(j["annotations"][0].dump(),
              R"({"type":"url_citation","url_citation":{"title":"T","url":"https://a.example","start_index":1,"end_index":5}})");

    // Round trip: everything but the chunks (never written) comes back.
    Message back = decodeMessage(j, kNow);
    m.contentChunks.clear();
    // The attachment comes back marked completed, because that is what a missing processing state
    // reads as.
    m.attachments[0].processingState = AttachmentProcessingState::completed;
    EXPECT_EQ(back, m);
}

// `endReason` is written only when set, and always as the last key, so older records keep their
// exact bytes.
TEST(MessageJson, EndReasonIsOptionalAndWrittenAfterEverythingElse)
{
    // A record from before end reasons existed keeps its exact bytes.
    const std::string older =
        R"({"id":"m1","role":"assistant","content":"Hi","thoughts":"t","isThinking":false,)"
        R"("timestamp":"2025-01-31T12:34:56.789Z","isCollapsed":true,"isStreaming":false,"streamError":"Stopped.",)"
        R"("isRequestError":true,"generationTimeSeconds":1.5,)"
        R"("webSearch":{"status":"completed","sources":[{"id":"s1","title":"T","url":"https://a.example"}]},)"
        R"("urlFetches":[{"id":"f1","url":"https://b.example","status":"completed"}],)"
        R"("annotations":[{"type":"url_citation","url_citation":{"title":"T","url":"https://a.example"}}]})";
    const Message plain = decodeMessage(parse(older.c_str()), kNow);
    EXPECT_FALSE(plain.endReason);
    EXPECT_EQ(Json(plain).dump(), older);

    const std::pair<MessageEndReason, const char*> reasons[] = {
        {MessageEndReason::stopped, "stopped"},
        {MessageEndReason::interrupted, "interrupted"},
    };
    for (const auto& [reason, text] : reasons) {
        Message m = plain;
        m.endReason = reason;
        const Json j = m;
        EXPECT_EQ(keysOf(j).back(), "endReason") << text;
        EXPECT_EQ(j["endReason"], text);
        // The expected text is the older record with its closing brace removed and the end reason
        // appended.
        EXPECT_EQ(j.dump(), older.substr(0, older.size() - 1) + R"(,"endReason":")" + text + "\"}");
        EXPECT_EQ(decodeMessage(j, kNow), m) << text;
    }

    // An unknown reason string, or a reason that is not a string, throws.
    for (const char* bad : {R"({"role":"assistant","content":"x","endReason":"finished"})",
                            R"({"role":"assistant","content":"x","endReason":1})"})
        EXPECT_THROW(decodeMessage(parse(bad), kNow), DecodingError) << bad;
}

TEST(MessageJson, ReadingDefaultsAndTolerance)
{
    // Only role and content are given. The id becomes a fresh lowercase UUID, the flags take their
    // defaults, and the timestamp becomes now.
    const Message m = decodeMessage(parse(R"({"role":"user","content":"hi"})"), kNow);
    EXPECT_TRUE(isLowercaseUuid(m.id));
    EXPECT_TRUE(m.isCollapsed);
    EXPECT_FALSE(m.isThinking);
    EXPECT_FALSE(m.isStreaming);
    EXPECT_FALSE(m.isRequestError);
    EXPECT_EQ(m.timestamp, kNow);  // missing timestamp: now
    EXPECT_FALSE(m.webSearchState.has_value());
    EXPECT_TRUE(m.attachments.isEmpty());
}

TEST(MessageJson, TimestampForms)
{
    struct Case {
        const char* timestamp;
        QDateTime expected;
    };
    // ISO times with or without milliseconds are read, and an offset is converted to UTC. A number
    // counts seconds from 2001-01-01: 978307200 + 759976496.5 gives 1738283696.5 Unix seconds.
    // Texts without a time zone, other texts, booleans and huge numbers all read as now.
    const Case cases[] = {
        {R"("2025-01-31T12:34:56.789Z")", QDateTime::fromMSecsSinceEpoch(1738326896789LL, Qt::UTC)},
        {R"("2025-01-31T12:34:56Z")", QDateTime::fromMSecsSinceEpoch(1738326896000LL, Qt::UTC)},
        {R"("2025-01-31T14:34:56+02:00")", QDateTime::fromMSecsSinceEpoch(1738326896000LL, Qt::UTC)},
        {"759976496.5", QDateTime::fromMSecsSinceEpoch(1738283696500LL, Qt::UTC)},  // seconds since 2001
        {R"("yesterday")", kNow},
        {R"("2025-01-31 12:34:56")", kNow},
        {R"("2025-01-31T12:34:56")", kNow},  // no time zone
        {"true", kNow},
        {"1e300", kNow},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"role":"user","content":"","timestamp":)") + c.timestamp + "}";
        EXPECT_EQ(decodeMessage(parse(text.c_str()), kNow).timestamp, c.expected) << c.timestamp;
    }
}

TEST(MessageJson, TimestampsOutsideTheWrittenYearsReadAsNow)
{
    // The written form has four-digit years: an instant outside them would
    // read back as another time, so it is as bad as an unreadable one.
    for (const char* timestamp :
         {"1e12", "-1e11", R"("9999-12-31T23:00:00-05:00")", R"("0001-01-01T00:00:00+01:00")"}) {
        const std::string text = std::string(R"({"role":"user","content":"","timestamp":)") + timestamp + "}";
        EXPECT_EQ(decodeMessage(parse(text.c_str()), kNow).timestamp, kNow) << timestamp;
    }
    // These are the outer edges that stay in range: they read as themselves and survive another
    // write and read.
    for (const char* timestamp : {R"("9999-12-31T23:59:59.999Z")", R"("0001-01-01T00:00:00Z")"}) {
        const std::string text = std::string(R"({"role":"user","content":"","timestamp":)") + timestamp + "}";
        const Message m = decodeMessage(parse(text.c_str()), kNow);
        EXPECT_NE(m.timestamp, kNow) << timestamp;
        EXPECT_EQ(decodeMessage(Json(m), kNow).timestamp, m.timestamp) << timestamp;
    }
}

// When both keys are present, "webSearchState" wins. A source written without an id is given a
// fresh lowercase UUID.
TEST(MessageJson, WebSearchStateKeyWinsOverOldKey)
{
    const Message m = decodeMessage(parse(R"({"role":"assistant","content":"",
        "webSearch":{"status":"searching","sources":[]},
        "webSearchState":{"status":"completed","sources":[{"title":"T","url":"u"}]}})"),
                                    kNow);
    ASSERT_TRUE(m.webSearchState);
    EXPECT_EQ(m.webSearchState->status, WebSearchStatus::completed);
    ASSERT_EQ(m.webSearchState->sources.size(), 1);
    EXPECT_TRUE(isLowercaseUuid(m.webSearchState->sources[0].id));

    // With only the old key, its value is still read.
    const Message old = decodeMessage(parse(R"({"role":"assistant","content":"",
        "webSearch":{"status":"searching","sources":[]}})"),
                                      kNow);
    ASSERT_TRUE(old.webSearchState);
    EXPECT_EQ(old.webSearchState->status, WebSearchStatus::searching);
}

TEST(MessageJson, RejectsMissingOrMistypedRequiredValues)
{
    // Each text breaks one rule: a missing or unknown role, missing or non-text content, mistyped
    // flags or numbers, attachments that are not a list or have an unknown type, an unknown search
    // status, a fetch without a status, a citation without its body, or a top level that is not an
    // object.
    const char* bad[] = {
        R"({"content":"x"})",
        R"({"role":"system","content":"x"})",
        R"({"role":"user"})",
        R"({"role":"user","content":5})",
        R"({"role":"user","content":"x","isThinking":"yes"})",
        R"({"role":"user","content":"x","generationTimeSeconds":"2"})",
        R"({"role":"user","content":"x","attachments":{}})",
        R"({"role":"user","content":"x","attachments":[{"type":"video","fileName":"a"}]})",
        R"({"role":"user","content":"x","webSearch":{"status":"lost","sources":[]}})",
        R"({"role":"user","content":"x","urlFetches":[{"id":"1","url":"u"}]})",
        R"({"role":"user","content":"x","annotations":[{"type":"url_citation"}]})",
        R"([1,2])",
    };
    for (const char* text : bad)
        EXPECT_THROW(decodeMessage(parse(text), kNow), DecodingError) << text;
}

// A file size of 0 is omitted and 12 is written. The processing state is not written, and it reads
// back as completed.
TEST(AttachmentJson, OrderOmissionsAndReadingDefaults)
{
    Attachment a;
    a.id = "a";
    a.type = AttachmentType::image;
    a.fileName = "p.jpg";
    a.mimeType = "image/jpeg";
    a.base64 = "AAAA";
    a.description = "p.jpg";
    a.fileSize = 0;
    a.encryptionKey = "k";
    const Json j = a;
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "type", "fileName", "mimeType", "base64", "description",
                                                   "encryptionKey"}));
    a.fileSize = 12;
    EXPECT_EQ(Json(a)["fileSize"], 12);

    const Attachment read = decodeAttachment(parse(R"({"type":"document","fileName":"a.txt"})"));
    EXPECT_TRUE(isLowercaseUuid(read.id));
    EXPECT_EQ(read.processingState, AttachmentProcessingState::completed);
    EXPECT_EQ(read.fileSize, 0);
}

TEST(AttachmentJson, NegativeFileSizeReadsAsUnknown)
{
    // A negative size reads as 0, and it is then written and read back unchanged.
    const Attachment read = decodeAttachment(parse(R"({"type":"document","fileName":"a.txt","fileSize":-5})"));
    EXPECT_EQ(read.fileSize, 0);
    EXPECT_EQ(decodeAttachment(Json(read)), read);
}

TEST(ChatJson, WritesInOrderAndDerivesMissingOrUnknownTitleState)
{
    // 978307200500 ms is half a second after 2001 began, so `createdAt` is written as 0.5 seconds
    // since 2001. One message and a real title give "generated".
    Chat c = Chat::make("id1", "Trip plan", {sampleMessage()}, QDateTime::fromMSecsSinceEpoch(978307200500LL, Qt::UTC),
                        ModelType{"gpt-4.1", "GPT-4.1", "GPT-4.1", "openai-icon", true}, "de");
    const Json j = c;
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "title", "titleState", "messages", "createdAt", "modelType",
                                                   "language"}));
    EXPECT_DOUBLE_EQ(j["createdAt"].get<double>(), 0.5);
    EXPECT_EQ(j["titleState"], "generated");
    EXPECT_EQ(decodeChat(j, kNow), c);

    Json noState = j;
    noState.erase("titleState");
    noState["messages"] = Json::array();
    // With no state given, it is derived: "Trip plan" with no messages is manual. An unknown state
    // is also derived, so "Untitled" gives placeholder.
    EXPECT_EQ(decodeChat(noState, kNow).titleState, Chat::TitleState::manual);
    noState["titleState"] = "bogus";
    noState["title"] = "  Untitled \n";
    EXPECT_EQ(decodeChat(noState, kNow).titleState, Chat::TitleState::placeholder);
    EXPECT_FALSE(decodeChat(noState, kNow).hasActiveStream);

    // Each of these keys is required, and dropping any one throws.
    for (const char* key : {"id", "title", "messages", "createdAt", "modelType"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(decodeChat(missing, kNow), DecodingError) << key;
    }
    Json textDate = j;
    // `createdAt` must be a number; an ISO text is refused.
    textDate["createdAt"] = "2025-01-01T00:00:00Z";
    EXPECT_THROW(decodeChat(textDate, kNow), DecodingError);
}

// `serviceId` is written only when set, and then right after `language`. A record without it
// round-trips to the same text.
TEST(ChatJson, ServiceIdIsOptionalAndWrittenAfterLanguage)
{
    Chat c = Chat::make("id1", "Trip plan", {sampleMessage()}, QDateTime::fromMSecsSinceEpoch(978307200500LL, Qt::UTC),
                        ModelType{"gpt-4.1", "GPT-4.1", "GPT-4.1", "openai-icon", true}, "de");
    const std::string without = Json(c).dump();
    // A record from before services keeps its exact form.
    EXPECT_EQ(Json(decodeChat(Json::parse(without), kNow)).dump(), without);
    EXPECT_FALSE(decodeChat(Json::parse(without), kNow).serviceId);

    c.serviceId = "5b0e6f0a-0000-4000-8000-000000000001";
    const Json j = c;
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "title", "titleState", "messages", "createdAt", "modelType",
                                                   "language", "serviceId"}));
    EXPECT_EQ(decodeChat(j, kNow), c);
    Json wrongType = j;
    // A `serviceId` that is not a string is refused rather than ignored.
    wrongType["serviceId"] = 7;
    EXPECT_THROW(decodeChat(wrongType, kNow), DecodingError);
}

TEST(ContentChunkTypeJson, OneKeyObjectForm)
{
    // A chunk type is an object with exactly one key naming the kind. A code block without a
    // language writes an empty object.
    EXPECT_EQ(Json(ContentChunkType::paragraph()).dump(), R"({"paragraph":{}})");
    EXPECT_EQ(Json(ContentChunkType::codeBlock("json")).dump(), R"({"codeBlock":{"language":"json"}})");
    EXPECT_EQ(Json(ContentChunkType::codeBlock()).dump(), R"({"codeBlock":{}})");
    EXPECT_EQ(decodeContentChunkType(parse(R"({"codeBlock":{"language":"sql"}})")), ContentChunkType::codeBlock("sql"));
    EXPECT_EQ(decodeContentChunkType(parse(R"({"table":{}})")), ContentChunkType::table());

    // Both zero keys and two keys give the same message.
    for (const char* text : {R"({"paragraph":{},"table":{}})", R"({})"}) {
        try {
            decodeContentChunkType(parse(text));
            ADD_FAILURE() << text;
        } catch (const DecodingError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
        }
    }
    // An unknown kind, or a kind whose value is not an object, throws.
    EXPECT_THROW(decodeContentChunkType(parse(R"({"poem":{}})")), DecodingError);
    EXPECT_THROW(decodeContentChunkType(parse(R"({"paragraph":1})")), DecodingError);
    // Languages matter only for code blocks.
    EXPECT_NE(ContentChunkType::codeBlock("a"), ContentChunkType::codeBlock("b"));
}

// All five keys are required. Equality and hashing use the id alone, so models that differ only in
// their other fields compare equal.
TEST(ModelTypeJson, AllKeysRequiredAndEqualityById)
{
    const ModelType m = decodeModelType(
        parse(R"({"id":"x","displayName":"X","fullName":"X full","iconName":"openai-icon","isMultimodal":true})"));
    EXPECT_TRUE(m.isMultimodal);
    EXPECT_THROW(decodeModelType(parse(R"({"id":"x","displayName":"X","fullName":"X","iconName":"i"})")),
                 DecodingError);
    EXPECT_EQ(m, (ModelType{"x", "Other", "Other", "other", false}));
    EXPECT_EQ(qHash(m), qHash(ModelType{"x", "", "", "", false}));
}
