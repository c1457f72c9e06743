/*
 * Maps a client failure to the sentence shown on an answer, and classifies it as a rejected
 * request or a refused key. formatUserFriendlyError checks a network error's category first, then
 * the HTTP status, then a decoded service error body, then a reply that was not an event stream.
 * If none of these applies, or there is no error at all, it falls back to a generic sentence. The
 * two predicates read the status first and look at the decoded body only when there is no status.
 */
#include "conversation/ErrorWording.h"

namespace quorvel {

namespace {
QString hostOf(const QUrl& url)
{
    // An address with no host, such as a relative one, is named by its whole display form.
    return url.host().isEmpty() ? url.toDisplayString() : url.host();
}

// A model list that is not there, asked for at an address without the
// version that services put before their paths: the address is the likely
// fault, not a model. (Only the connection test asks for the list.)
bool isModelListWithoutVersion(const QUrl& url)
{
    const QString path = url.path();
    // A path of "/api/models" counts as missing the version; "/v1/models" does not.
    return path.endsWith(QLatin1String("/models")) && !path.endsWith(QLatin1String("/v1/models"));
}
}  // namespace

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
            case URLError::Category::refused:
                return QStringLiteral("Nothing is answering at %1. Is the service running?").arg(url->refusedAt);
            case URLError::Category::cancelled:
            case URLError::Category::other: return QStringLiteral("Network error. Please check your connection.");
            }
        }
        if (const auto status = error->statusCode()) {
            const int code = *status;
            if (code == 429)
                return QStringLiteral("Rate limit exceeded. Please wait a moment and try again.");
            // The version hint is checked before the generic 404 sentence, which would otherwise
            // take every 404.
            if (code == 404 && isModelListWithoutVersion(error->as<OpenAIError>()->response.url))
                return QStringLiteral("%1 answered 404 for /models. The address may need /v1 at the end.")
                    .arg(hostOf(error->as<OpenAIError>()->response.url));
            if (code == 404)
                return QStringLiteral("Model not found. The selected model may not be available on your plan.");
            if (code == 401)
                return QStringLiteral("Invalid API key. Please check your key and try again.");
            if (code >= 500 && code <= 599)
                return QStringLiteral("The server encountered an error. Please try again later.");
            return QStringLiteral("Request failed (status %1). Please try again.").arg(code);
        }
        // A decoded service error shows the service's own message word for word.
        if (const auto* service = error->as<APIErrorResponse>())
            return service->error.message;
        if (const auto* page = error->as<NotAnEventStream>())
            return QStringLiteral("The service at %1 did not answer like a model service.")
                .arg(hostOf(page->response.url));
    }
    return QStringLiteral("An error occurred. Please try again.");
}

bool ErrorWording::isRequestError(const std::optional<ClientError>& error)
{
    if (!error)
        return false;
    const auto status = error->statusCode();
    // 401 is left to isAuthenticationError, so a refused key is never also reported as a request
    // error; 404 and 429 do count here.
    return status && *status >= 400 && *status <= 499 && *status != 401;
}

bool ErrorWording::isAuthenticationError(const std::optional<ClientError>& error)
{
    if (!error)
        return false;
    // A status takes precedence over the body: any non-401 status returns false without reading
    // the error code.
    if (const auto status = error->statusCode())
        return *status == 401;
    if (const auto* service = error->as<APIErrorResponse>())
        return service->error.code == QLatin1String("invalid_api_key");
    return false;
}

}  // namespace quorvel
