// Recognising service error bodies in the OpenAI and Gemini shapes.
#include "ClientTestSupport.h"

#include "client/ClientError.h"
#include "client/JSONResponseErrorDecoder.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Describes one body and what it must decode to: shape is null when the body must not be taken for
// an error body, and message is the text it must be described with.
struct Case {
    const char* name;
    const char* body;
    const char* shape;  // "openai", "gemini" or nullptr when not an error body
    const char* message = "";
};

TEST(ErrorBody, RecognisesOnlyTheTwoShapes)
{
    // The OpenAI shape needs a string type and a message that is a string or a list of strings
    // (joined with newlines), and param and code may only be strings or null; the Gemini shape
    // needs an array whose first error has an integer code, and only that first error counts.
    const Case cases[] = {
        {"openai plain", R"({"error":{"message":"Bad key","type":"invalid_request_error"}})", "openai", "Bad key"},
        {"openai null param and code", R"({"error":{"message":"m","type":"t","param":null,"code":null}})", "openai",
         "m"},
        {"openai message list", R"({"error":{"message":["first","second"],"type":"t"}})", "openai", "first\nsecond"},
        {"openai surrounded by spaces", " \n{\"error\":{\"message\":\"m\",\"type\":\"t\"}}\n", "openai", "m"},
        {"openai without type", R"({"error":{"message":"m"}})", nullptr},
        {"openai numeric code", R"({"error":{"message":"m","type":"t","code":429}})", nullptr},
        {"openai numeric param", R"({"error":{"message":"m","type":"t","param":1}})", nullptr},
        {"openai message object", R"({"error":{"message":{"a":1},"type":"t"}})", nullptr},
        {"openai message list with number", R"({"error":{"message":["a",1],"type":"t"}})", nullptr},
        {"gemini one element", R"([{"error":{"code":429,"message":"Exhausted","status":"RESOURCE_EXHAUSTED"}}])",
         "gemini", "Exhausted"},
        {"gemini first of two",
         R"([{"error":{"code":400,"message":"first","status":"A"}},{"error":{"code":500,"message":"second","status":"B"}}])",
         "gemini", "first"},
        {"gemini not wrapped", R"({"error":{"code":429,"message":"m","status":"S"}})", nullptr},
        {"gemini text code", R"([{"error":{"code":"429","message":"m","status":"S"}}])", nullptr},
        {"gemini fractional code", R"([{"error":{"code":4.5,"message":"m","status":"S"}}])", nullptr},
        {"empty array", "[]", nullptr},
        {"empty object", "{}", nullptr},
        {"error object inside an event line", "data: {\"error\":{\"message\":\"m\",\"type\":\"t\"}}\n\n", nullptr},
        {"truncated", R"({"error":{"message":"m","type":"t")", nullptr},
        {"invalid utf-8", "{\"error\":{\"message\":\"\xff\",\"type\":\"t\"}}", nullptr},
        {"empty", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = JSONResponseErrorDecoder::decodeErrorResponse(QByteArrayView(c.body));
        if (!c.shape) {
            EXPECT_FALSE(decoded.has_value());
            continue;
        }
        ASSERT_TRUE(decoded.has_value());
        // The variant held tells the shape: APIErrorResponse is the OpenAI one, and anything else
        // counts as Gemini.
        EXPECT_EQ(std::string(c.shape),
                  std::holds_alternative<APIErrorResponse>(*decoded) ? std::string("openai") : std::string("gemini"));
        EXPECT_EQ(describe(*decoded), QString::fromUtf8(c.message));
    }
}

TEST(ErrorBody, KeepsEveryMemberOfTheOpenAIShape)
{
    const auto decoded = JSONResponseErrorDecoder::decodeErrorResponse(
        R"({"error":{"message":"Invalid 'temperature'","type":"invalid_request_error","param":"temperature","code":"decimal_below_min_value"}})");
    ASSERT_TRUE(decoded);
    // param and code are kept beside the message and type, each read as a string.
    const auto& e = std::get<APIErrorResponse>(*decoded).error;
    EXPECT_EQ(e.type, "invalid_request_error");
    EXPECT_EQ(e.param, QString("temperature"));
    EXPECT_EQ(e.code, QString("decimal_below_min_value"));
    // A ClientError built from the body reports it as an error response and gives back the
    // service's message and code.
    const ClientError error(*decoded);
    EXPECT_EQ(error.kind(), ClientError::Kind::errorResponse);
    EXPECT_EQ(error.serviceMessage(), QString("Invalid 'temperature'"));
    EXPECT_EQ(error.serviceCode(), QString("decimal_below_min_value"));
}

// Every body of a fixture file decodes in its shape; a stream's "error"
// event and pages that are not JSON decode as no error body.
void expectBodiesDecodeInTheirShape(const QByteArray& file)
{
    const auto fixtures = nlohmann::json::parse(file.toStdString());
    int checked = 0;
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f["name"].get<std::string>());
        const auto& body = f["body"];
        // body_text_verbatim, where present, gives the exact bytes to decode in place of the JSON
        // written out again by dump.
        const std::string text =
            f.contains("body_text_verbatim") ? f["body_text_verbatim"].get<std::string>() : body.dump();
        const auto decoded = JSONResponseErrorDecoder::decodeErrorResponse(QByteArray::fromStdString(text));
        // A null body, or an array whose first element carries a type, stands for a page that is
        // not JSON or for a stream's error event, and neither may decode.
        if (body.is_null() || (body.is_array() && !body.empty() && body[0].contains("type"))) {
            EXPECT_FALSE(decoded.has_value());
            continue;
        }
        ASSERT_TRUE(decoded.has_value());
        const auto& inner = body.is_array() ? body[0]["error"] : body["error"];
        EXPECT_EQ(describe(*decoded).toStdString(), inner["message"].get<std::string>());
        // Array bodies must decode in the Gemini shape and object bodies in the OpenAI one.
        EXPECT_EQ(body.is_array(), std::holds_alternative<GeminiAPIErrorResponse>(*decoded));
        ++checked;
    }
    // Requiring more than five decoded bodies keeps a fixture that is empty or almost all skipped
    // from passing.
    EXPECT_GT(checked, 5);
}

TEST(ErrorBody, OwnFixtureBodiesDecodeInTheirShape)
{
    expectBodiesDecodeInTheirShape(test::readOwnFixture("responses/error-bodies.json"));
}

TEST(ErrorBody, RecordedServiceBodiesDecodeInTheirShape)
{
    // The same check, run against the shared fixture of that name, which the macro makes available
    // as file.
    QUORVEL_SHARED_FIXTURE_OR_SKIP(file, "responses/error-bodies.json");
    expectBodiesDecodeInTheirShape(file);
}

TEST(ErrorDescription, NamesTheCaseAndItsValues)
{
    // The response info here is the URL, the status and an empty third member, and the status is
    // passed once more as the error's own code.
    const ClientError status(OpenAIError::statusError({QUrl("http://127.0.0.1:9/v1/responses"), 429, {}}, 429));
    EXPECT_EQ(status.kind(), ClientError::Kind::status);
    EXPECT_EQ(status.statusCode(), 429);
    EXPECT_TRUE(status.description().startsWith("statusError("));
    EXPECT_TRUE(status.description().contains("429"));

    EXPECT_EQ(ClientError(InterpreterError{"response.new"}).description(), "unknownEventType(\"response.new\")");
    EXPECT_EQ(ClientError(CreateResponseError{}).description(), "invalidQueryExpectedStreamTrue");

    // A lost connection and a missing network each have a category of their own, while a refused
    // connection falls under other.
    const URLError lost{URLError::networkConnectionLost, "closed"};
    EXPECT_EQ(lost.category(), URLError::Category::connectionLost);
    const URLError offline{URLError::notConnectedToInternet, ""};
    EXPECT_EQ(offline.category(), URLError::Category::notConnected);
    const URLError refused{URLError::cannotConnectToHost, ""};
    EXPECT_EQ(refused.category(), URLError::Category::other);
}

}  // namespace
