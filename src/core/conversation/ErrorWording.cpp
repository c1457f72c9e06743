#include "conversation/ErrorWording.h"

namespace quorvel {

QString ErrorWording::formatUserFriendlyError(const std::optional<ClientError>& error)
{
    if (error) {
        if (const URLError* url = error->urlError()) {
            switch (url->category()) {
            case URLError::Category::notConnected:
            case URLError::Category::dataNotAllowed:
                return QStringLiteral("The Internet connection appears to be offline.");
            case URLError::Category::connectionLost: return QStringLiteral("Network connection was lost.");
            case URLError::Category::timedOut: return QStringLiteral("Request timed out. Please try again.");
            case URLError::Category::cancelled:
            case URLError::Category::other: return QStringLiteral("Network error. Please check your connection.");
            }
        }
        if (const auto status = error->statusCode()) {
            const int code = *status;
            if (code == 429)
                return QStringLiteral("Rate limit exceeded. Please wait a moment and try again.");
            if (code == 404)
                return QStringLiteral("Model not found. The selected model may not be available on your plan.");
            if (code == 401)
                return QStringLiteral("Invalid API key. Please check your key and try again.");
            if (code >= 500 && code <= 599)
                return QStringLiteral("The server encountered an error. Please try again later.");
            return QStringLiteral("Request failed (status %1). Please try again.").arg(code);
        }
        if (const auto* service = error->as<APIErrorResponse>())
            return service->error.message;
    }
    return QStringLiteral("An error occurred. Please try again.");
}

bool ErrorWording::isRequestError(const std::optional<ClientError>& error)
{
    if (!error)
        return false;
    const auto status = error->statusCode();
    return status && *status >= 400 && *status <= 499 && *status != 401;
}

bool ErrorWording::isAuthenticationError(const std::optional<ClientError>& error)
{
    if (!error)
        return false;
    if (const auto status = error->statusCode())
        return *status == 401;
    if (const auto* service = error->as<APIErrorResponse>())
        return service->error.code == QLatin1String("invalid_api_key");
    return false;
}

}  // namespace quorvel
