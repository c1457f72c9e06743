#include "conversation/ErrorWording.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

ClientError url(int code)
{
    return URLError{code, QStringLiteral("failed")};
}

ClientError status(int code)
{
    return OpenAIError::statusError(HTTPResponseInfo{QUrl("https://api.example/v1/responses"), code, {}}, code);
}

ClientError service(const QString& message, std::optional<QString> code)
{
    return APIErrorResponse{APIError{message, QStringLiteral("invalid_request_error"), std::nullopt, code}};
}

struct Case {
    const char* name;
    std::optional<ClientError> error;
    QString sentence;
    bool isRequestError;
    bool isAuthenticationError;
};

class ErrorWordingCases : public ::testing::TestWithParam<Case> {};

TEST_P(ErrorWordingCases, Words)
{
    const Case& c = GetParam();
    EXPECT_EQ(ErrorWording::formatUserFriendlyError(c.error), c.sentence);
    EXPECT_EQ(ErrorWording::isRequestError(c.error), c.isRequestError);
    EXPECT_EQ(ErrorWording::isAuthenticationError(c.error), c.isAuthenticationError);
}

const QString offline = QStringLiteral("The Internet connection appears to be offline.");
const QString network = QStringLiteral("Network error. Please check your connection.");
const QString general = QStringLiteral("An error occurred. Please try again.");

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorWordingCases,
    ::testing::Values(
        Case{"NotConnected", url(URLError::notConnectedToInternet), offline, false, false},
        Case{"DataNotAllowed", url(URLError::dataNotAllowed), offline, false, false},
        Case{"ConnectionLost", url(URLError::networkConnectionLost), "Network connection was lost.", false, false},
        Case{"TimedOut", url(URLError::timedOut), "Request timed out. Please try again.", false, false},
        Case{"Cancelled", url(URLError::cancelled), network, false, false},
        Case{"OtherNetworkError", url(URLError::cannotFindHost), network, false, false},
        Case{"RateLimited", status(429), "Rate limit exceeded. Please wait a moment and try again.", true, false},
        Case{"ModelNotFound", status(404), "Model not found. The selected model may not be available on your plan.",
             true, false},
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
        Case{"NotFromTheClient", std::nullopt, general, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel
