// Addresses, request headers and bodies: the JSON request, the query's
// written form, the transcription form and the client made from settings.
#include "client/AudioTranscriptionQuery.h"
#include "client/Configuration.h"
#include "client/CreateModelResponseQuery.h"
#include "client/JSONRequest.h"
#include "client/MultipartFormDataRequest.h"
#include "client/OpenAI.h"
#include "config/AppConfig.h"
#include "platform/JsonPreferenceStore.h"
#include "support/FakeNetworkPathSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using Q = CreateModelResponseQuery;

namespace {

// A configuration with a token and host set and every other field left at its default.
Configuration systemConfiguration()
{
    Configuration c;
    c.token = "sk-test";
    c.host = "api.openai.com";
    return c;
}

TEST(Address, SlashRules)
{
    struct Case {
        const char* basePath;
        const char* path;
        const char* expected;
    };
    // The port is always written as 443. A base path of "/" keeps the doubled slash, giving
    // "//responses", while "/api/v1//" with "//responses/" gives "/api/v1/responses".
    const Case cases[] = {
        {"/v1", "/responses", "https://api.openai.com:443/v1/responses"},
        {"/v1/", "/audio/transcriptions", "https://api.openai.com:443/v1/audio/transcriptions"},
        {"v1", "audio/transcriptions", "https://api.openai.com:443/v1/audio/transcriptions"},
        {"", "/responses", "https://api.openai.com:443/responses"},
        {"/", "/responses", "https://api.openai.com:443//responses"},
        {"/api/v1//", "//responses/", "https://api.openai.com:443/api/v1/responses"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.basePath);
        Configuration config = systemConfiguration();
        config.basePath = c.basePath;
        const QUrl url = config.components(c.path);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), c.expected);
        EXPECT_EQ(url.port(), 443);
    }
}

// A host with spaces, or an empty host, gives a URL with the file scheme instead of an address on
// the network.
TEST(Address, InvalidPartsGiveAnEmptyFileAddress)
{
    Configuration config = systemConfiguration();
    config.host = "bad host name with spaces";
    EXPECT_EQ(config.components("/responses").scheme(), "file");
    config.host = "";
    EXPECT_EQ(config.components("/responses").scheme(), "file");
}

TEST(JsonRequestBuild, HeadersInOrderOfPrecedence)
{
    Configuration config = systemConfiguration();
    JSONRequest request;
    request.url = config.components("/responses");
    request.body = Json{{"a", 1}};
    const auto built = std::get<BuiltRequest>(request.build(config));
    // With a token set, the request carries a Bearer Authorization header and no organisation
    // header. The defaults are POST, a compact JSON body and a 60000 ms timeout.
    EXPECT_EQ(built.header("Content-Type"), "application/json");
    EXPECT_EQ(built.header("Authorization"), "Bearer sk-test");
    EXPECT_FALSE(built.hasHeader("OpenAI-Organization"));
    EXPECT_EQ(built.method, "POST");
    EXPECT_EQ(built.body, R"({"a":1})");
    EXPECT_EQ(built.timeoutMs, 60000);

    // Without a token, no Authorization header is sent, and the organisation header appears once
    // it is set. Custom headers are added last and can replace Content-Type.
    config.token.reset();
    config.organizationIdentifier = "org-1";
    config.customHeaders = {{"X-Extra", "1"}, {"Content-Type", "text/plain"}};
    const auto custom = std::get<BuiltRequest>(request.build(config));
    EXPECT_FALSE(custom.hasHeader("Authorization"));
    EXPECT_EQ(custom.header("OpenAI-Organization"), "org-1");
    EXPECT_EQ(custom.header("X-Extra"), "1");
    EXPECT_EQ(custom.header("Content-Type"), "text/plain");
}

TEST(MultipartRequestBuild, BoundaryIsAFreshUpperCaseUuid)
{
    MultipartFormDataRequest request;
    request.url = systemConfiguration().components("/audio/transcriptions");
    // The body callback returns the boundary it receives, so the body can be compared with the
    // header.
    request.body = [](const QString& boundary) { return boundary.toUtf8(); };
    const auto a = std::get<BuiltRequest>(request.build(systemConfiguration()));
    const auto b = std::get<BuiltRequest>(request.build(systemConfiguration()));
    const QByteArray type = a.header("Content-Type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    EXPECT_EQ(boundary, a.body);
    EXPECT_EQ(boundary, boundary.toUpper());
    // 36 characters is the length of a UUID written with hyphens and without braces, and the
    // boundary must be upper case. Two builds must give different boundaries.
    EXPECT_EQ(boundary.size(), 36);
    EXPECT_NE(a.body, b.body);
    EXPECT_EQ(a.header("Authorization"), "Bearer sk-test");
}

TEST(QueryEncoding, OneMessageConversationWithAndWithoutWebSearch)
{
    Q query;
    query.model = "gpt-4.1";
    query.instructions = "Be brief.";
    query.stream = true;
    query.input =
        QList<Q::InputItem>{Q::EasyInputMessage{Q::EasyInputMessage::Role::user, QString("Hello"), "message"}};
    // The string is compared exactly, so the member order is fixed: input, model, instructions,
    // stream.
    EXPECT_EQ(
        query.encoded(),
        R"({"input":[{"role":"user","content":"Hello","type":"message"}],"model":"gpt-4.1","instructions":"Be brief.","stream":true})");

    query.tools = QList<Q::Tool>{Q::WebSearchTool{}};
    const auto json = Json::parse(query.encoded().toStdString());
    // The tools are compared as parsed JSON, so their member order does not matter here.
    EXPECT_EQ(json["tools"], Json::parse(R"([{"type":"web_search_preview"}])"));

    Q title;
    title.model = "gpt-4.1-mini";
    title.maxOutputTokens = 50;
    title.stream = true;
    title.input = QString("Summarise");
    // A plain string input is written as a string. max_output_tokens is placed between model and
    // stream.
    EXPECT_EQ(title.encoded(), R"({"input":"Summarise","model":"gpt-4.1-mini","max_output_tokens":50,"stream":true})");
}

TEST(QueryEncoding, ContentParts)
{
    Q::EasyInputMessage message;
    // The image's unset second member is left out of the JSON, and Detail::auto_ is written as
    // "auto".
    message.content = QList<Q::InputContent>{
        Q::InputText{"Look"}, Q::InputImage{"data:image/jpeg;base64,AAAA", std::nullopt, Q::InputImage::Detail::auto_}};
    EXPECT_EQ(
        toJson(message).dump(),
        R"({"role":"user","content":[{"type":"input_text","text":"Look"},{"type":"input_image","image_url":"data:image/jpeg;base64,AAAA","detail":"auto"}],"type":"message"})");
}

AudioTranscriptionQuery systemTranscription()
{
    AudioTranscriptionQuery q;
    // The 12 bytes include a CR LF, which must appear unchanged inside the file part.
    q.file = QByteArray("AUDIO\r\nBYTES", 12);
    return q;
}

TEST(TranscriptionForm, TheSystemQueryHasExactlyFourParts)
{
    // The default query writes the file as speech.m4a with type audio/m4a, followed by model
    // whisper-1, response_format json and stream false. The body is closed with the "--B--" line.
    const QByteArray body = systemTranscription().encode("B");
    EXPECT_EQ(body, QByteArray("--B\r\n"
                               "Content-Disposition: form-data; name=\"file\"; filename=\"speech.m4a\"\r\n"
                               "Content-Type: audio/m4a\r\n\r\n"
                               "AUDIO\r\nBYTES\r\n"
                               "--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n"
                               "--B\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\njson\r\n"
                               "--B\r\nContent-Disposition: form-data; name=\"stream\"\r\n\r\nfalse\r\n"
                               "--B--\r\n"));
}

TEST(TranscriptionForm, OptionalPartsInTheirPlaces)
{
    auto q = systemTranscription();
    q.prompt = "names";
    q.temperature = 0.2;
    q.fileType = AudioTranscriptionQuery::FileType::mpga;
    q.timestampGranularities = {AudioTranscriptionQuery::TimestampGranularities::word,
                                AudioTranscriptionQuery::TimestampGranularities::segment};
    q.include = {AudioTranscriptionQuery::Include::logprobs};
    const QByteArray body = q.encode("B");
    // Gives the offset of the text in the body, or -1 when it is absent.
    auto at = [&body](const char* text) { return body.indexOf(text); };
    // The mpga file type is sent with the filename speech.mp3 and the type audio/mp3.
    EXPECT_NE(at("filename=\"speech.mp3\"\r\nContent-Type: audio/mp3"), -1);
    // The expected order is model, prompt, temperature, response_format, stream, the granularities
    // in the given order, then include. An unset language adds no part.
    EXPECT_LT(at("name=\"model\""), at("name=\"prompt\"\r\n\r\nnames\r\n"));
    EXPECT_LT(at("name=\"prompt\""), at("name=\"temperature\"\r\n\r\n0.2\r\n"));
    EXPECT_LT(at("name=\"temperature\""), at("name=\"response_format\""));
    const qsizetype word = at("name=\"timestamp_granularities[]\"\r\n\r\nword\r\n");
    const qsizetype segment = at("name=\"timestamp_granularities[]\"\r\n\r\nsegment\r\n");
    EXPECT_LT(at("name=\"stream\""), word);
    EXPECT_LT(word, segment);
    EXPECT_LT(segment, at("name=\"include[]\"\r\n\r\nlogprobs\r\n"));
    EXPECT_EQ(at("name=\"language\""), -1);
    EXPECT_TRUE(body.endsWith("\r\n--B--\r\n"));
}

TEST(MakeClient, UsesTheSettingsAndAHostWithItsOwnSchemeAndPort)
{
    // The preferences file lives in a temporary folder that is removed when dir goes out of scope.
    QTemporaryDir dir;
    JsonPreferenceStore store(dir.filePath("prefs.json"));
    AppConfig config(store, std::make_unique<test::FakeNetworkPathSource>());
    struct Case {
        const char* host;
        const char* expected;
    };
    // A bare host gets https, port 443 and /v1. An explicit scheme and port are kept. A path given
    // with the host replaces /v1, as "/openai/" and "/v1" show. A port without a scheme gets
    // https.
    const Case cases[] = {
        {"api.openai.com", "https://api.openai.com:443/v1/responses"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/responses"},
        {"https://gateway.example/openai/", "https://gateway.example:443/openai/responses"},
        {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1/responses"},
        {"localhost:9000", "https://localhost:9000/v1/responses"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        config.setApiHost(c.host);
        const auto client = config.makeClient();
        EXPECT_EQ(client->configuration().components("/responses").toString().toStdString(), c.expected);
        // No key has been given: none is sent, not even the placeholder.
        EXPECT_EQ(config.apiKey(), AppConfig::kNoKeySentinel);
        EXPECT_FALSE(client->configuration().token);
        // The client's timeout is 60 seconds, and it carries no custom headers.
        EXPECT_EQ(client->configuration().timeoutInterval, 60.0);
        EXPECT_TRUE(client->configuration().customHeaders.isEmpty());
    }
}

}  // namespace
