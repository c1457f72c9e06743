/*
 * Turns a JSONRequest into a BuiltRequest for the client: URL, method, a timeout in milliseconds,
 * a JSON content type, optional token and organization headers, the caller's custom headers and,
 * when there is one, the body encoded with dump().
 */
#include "client/JSONRequest.h"

namespace quorvel {

namespace {
int timeoutMs(double seconds)
{
    // A Configuration is made only to reuse its conversion of seconds to milliseconds.
    Configuration c;
    c.timeoutInterval = seconds;
    return c.timeoutMilliseconds();
}
}  // namespace

std::variant<BuiltRequest, ClientError> JSONRequest::build(const Configuration& configuration) const
{
    return build(configuration.token, configuration.organizationIdentifier, configuration.timeoutInterval,
                 configuration.customHeaders);
}

std::variant<BuiltRequest, ClientError> JSONRequest::build(const std::optional<QString>& token,
                                                           const std::optional<QString>& organizationIdentifier,
                                                           double timeoutInterval,
                                                           const QList<QPair<QString, QString>>& customHeaders) const
{
    BuiltRequest built;
    built.url = url;
    built.timeoutMs = timeoutMs(timeoutInterval);
    built.setHeader("Content-Type", "application/json");
    if (token)
        built.setHeader("Authorization", "Bearer " + token->toUtf8());
    if (organizationIdentifier)
        built.setHeader("OpenAI-Organization", organizationIdentifier->toUtf8());
    // Set after the fixed headers, in the order the list holds them.
    for (const auto& [name, value] : customHeaders)
        built.setHeader(name.toUtf8(), value.toUtf8());
    built.method = method.toUtf8();
    if (body) {
        try {
            const std::string s = body->dump();
            built.body = QByteArray(s.data(), qsizetype(s.size()));
        } catch (const Json::exception& e) {
            return ClientError(EncodingError{QString::fromStdString(e.what())});
        }
    }
    return built;
}

}  // namespace quorvel
