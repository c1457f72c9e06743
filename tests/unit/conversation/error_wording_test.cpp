/*
 * Checks, for each kind of client error and for no error at all, the sentence shown to the user
 * and whether the error counts as a request error or an authentication error. Small builders make
 * one error of each kind. A Case row pairs one error with its three expected answers. The
 * parameterized suite feeds every row to one test that calls the three ErrorWording functions. The
 * rows cover transport codes, refused connections, HTTP statuses judged by the URL path, service
 * messages passed through verbatim, and errors that have no wording of their own.
 */
#include "conversation/ErrorWording.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Wraps a transport error code with a fixed description, so in these rows only the code can decide
// the wording.
ClientError url(int code)
{
    return URLError{code, QStringLiteral("failed")};
}

// Builds a status error whose response info and status share the same code. The default address
// ends in /responses, so a 404 built here reads as a missing model rather than a missing /v1.
ClientError status(int code, const char* address = "https://api.example/v1/responses")
{
    return OpenAIError::statusError(HTTPResponseInfo{QUrl(address), code, {}}, code);
}

// A refused connection carrying host and port as joined by URLError::hostAndPort. The expected
// sentences show an IPv6 host in brackets, as in [::1]:11434, and an IPv4 host bare.
ClientError refused(const QString& host, int port)
{
    return URLError{URLError::cannotConnectToHost, QStringLiteral("Connection refused"),
                    URLError::hostAndPort(host, port)};
}

// A 200 response that was not an event stream. Only the host of the address appears in the
// expected sentence, never its path.
ClientError page(const char* address)
{
    return NotAnEventStream{HTTPResponseInfo{QUrl(address), 200, {}}};
}

// A service error with a fixed type. Its message is the expected sentence itself, and only the
// code changes the authentication flag, as the invalid_api_key row shows.
ClientError service(const QString& message, std::optional<QString> code)
{
    return APIErrorResponse{APIError{message, QStringLiteral("invalid_request_error"), std::nullopt, code}};
}

// One row of the table. The name also becomes the generated test name, so it must be unique and
// hold only letters, digits or underscores. An empty optional error stands for a failure that did
// not come from the client.
struct Case {
    const char* name;
    std::optional<ClientError> error;
    QString sentence;
    bool isRequestError;
    bool isAuthenticationError;
};

class ErrorWordingCases : public ::testing::TestWithParam<Case> {};

// All three functions take the same optional error, so each row checks one sentence and both flags
// together.
TEST_P(ErrorWordingCases, Words)
{
    const Case& c = GetParam();
    EXPECT_EQ(ErrorWording::formatUserFriendlyError(c.error), c.sentence);
    EXPECT_EQ(ErrorWording::isRequestError(c.error), c.isRequestError);
    EXPECT_EQ(ErrorWording::isAuthenticationError(c.error), c.isAuthenticationError);
}

// These sentences are shared by several rows, so any change to the wording in ErrorWording must be
// made here as well.
const QString offline = QStringLiteral("The Internet connection appears to be offline.");
const QString network = QStringLiteral("Network error. Please check your connection.");
const QString general = QStringLiteral("An error occurred. Please try again.");

// The status rows trace the boundaries. 503 and the last server code, 599, give the server
// sentence. 302 gives the generic request-failed sentence without flagging a request error. 400,
// 403, 404 and 429 flag a request error, while 401 flags only authentication. A 404 for a path
// ending in /models, but not /v1/models, names the host and suggests adding /v1.
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorWordingCases,
    ::testing::Values(
        Case{"NotConnected", url(URLError::notConnectedToInternet), offline, false, false},
        Case{"DataNotAllowed", url(URLError::dataNotAllowed), offline, false, false},
        Case{"ConnectionLost", url(URLError::networkConnectionLost), "Network connection was lost.", false, false},
        Case{"TimedOut", url(URLError::timedOut), "Request timed out. Please try again.", false, false},
        Case{"Cancelled", url(URLError::cancelled), network, false, false},
        Case{"OtherNetworkError", url(URLError::cannotFindHost), network, false, false},
        // A connection that fails for another reason than a refusal keeps the general sentence.
        Case{"CannotConnectOtherwise", url(URLError::cannotConnectToHost), network, false, false},
        Case{"NothingListening", refused("127.0.0.1", 8080),
             "Nothing is answering at 127.0.0.1:8080. Is the service running?", false, false},
        Case{"NothingListeningAtAnIPv6Address", refused("::1", 11434),
             "Nothing is answering at [::1]:11434. Is the service running?", false, false},
        Case{"RateLimited", status(429), "Rate limit exceeded. Please wait a moment and try again.", true, false},
        Case{"ModelNotFound", status(404), "Model not found. The selected model may not be available on your plan.",
             true, false},
        // Only the connection test asks for the model list.
        Case{"ModelListWithoutVersion", status(404, "http://127.0.0.1:8080/models"),
             "127.0.0.1 answered 404 for /models. The address may need /v1 at the end.", true, false},
        Case{"ModelListUnderAnotherPath", status(404, "https://gateway.example/openai/models"),
             "gateway.example answered 404 for /models. The address may need /v1 at the end.", true, false},
        Case{"ModelListWithVersion", status(404, "http://127.0.0.1:8080/v1/models"),
             "Model not found. The selected model may not be available on your plan.", true, false},
        Case{"AnswerWithoutVersion", status(404, "http://127.0.0.1:8080/responses"),
             "Model not found. The selected model may not be available on your plan.", true, false},
        Case{"BadKey", status(401), "Invalid API key. Please check your key and try again.", false, true},
        Case{"Forbidden", status(403), "Request failed (status 403). Please try again.", true, false},
        Case{"BadRequest", status(400), "Request failed (status 400). Please try again.", true, false},
        Case{"ServerError", status(503), "The server encountered an error. Please try again later.", false, false},
        Case{"LastServerError", status(599), "The server encountered an error. Please try again later.", false, false},
        Case{"OddStatus", status(302), "Request failed (status 302). Please try again.", false, false},
        Case{"ServiceErrorVerbatim", service("Incorrect API key provided", QStringLiteral("invalid_api_key")),
             "Incorrect API key provided", false, true},
        Case{"ServiceErrorOtherCode", service("Quota exceeded", QStringLiteral("insufficient_quota")), "Quota exceeded",
             false, false},
        Case{"ServiceErrorWithoutCode", service("Bad thing", std::nullopt), "Bad thing", false, false},
        Case{"GeminiShape", ClientError(GeminiAPIErrorResponse{GeminiAPIError{400, "Gemini says no", "INVALID"}}),
             general, false, false},
        Case{"DecodingError", ClientError(JSONDecodingError{"bad json"}), general, false, false},
        Case{"NotAModelService", page("http://127.0.0.1:8080/v1/responses"),
             "The service at 127.0.0.1 did not answer like a model service.", false, false},
        Case{"NotAModelServiceByName", page("https://intranet.example/v1/chat/completions"),
             "The service at intranet.example did not answer like a model service.", false, false},
        Case{"NotFromTheClient", std::nullopt, general, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel
