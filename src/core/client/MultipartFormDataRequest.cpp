/*
 * Turns a form upload into a BuiltRequest. Both build overloads end in buildWithBoundary, which
 * sets the URL, time-out, method and header fields, then asks the body function to write the body
 * with the same boundary that the Content-Type field names.
 */
#include "client/MultipartFormDataRequest.h"

#include <QUuid>

namespace quorvel {

std::variant<BuiltRequest, ClientError> MultipartFormDataRequest::build(const Configuration& configuration) const
{
    return build(configuration.token, configuration.organizationIdentifier, configuration.timeoutInterval,
                 configuration.customHeaders);
}

std::variant<BuiltRequest, ClientError>
MultipartFormDataRequest::build(const std::optional<QString>& token,
                                const std::optional<QString>& organizationIdentifier, double timeoutInterval,
                                const QList<QPair<QString, QString>>& customHeaders) const
{
    Configuration c;
    c.token = token;
    c.organizationIdentifier = organizationIdentifier;
    c.timeoutInterval = timeoutInterval;
    c.customHeaders = customHeaders;
    // Each call picks a fresh boundary: a UUID in its hyphenated form without braces, upper-cased,
    // so no two builds share one.
    return buildWithBoundary(c, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

BuiltRequest MultipartFormDataRequest::buildWithBoundary(const Configuration& configuration,
                                                         const QString& boundary) const
{
    BuiltRequest built;
    built.url = url;
    built.timeoutMs = configuration.timeoutMilliseconds();
    built.method = method.toUtf8();
    if (configuration.token)
        built.setHeader("Authorization", "Bearer " + configuration.token->toUtf8());
    built.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8());
    if (configuration.organizationIdentifier)
        built.setHeader("OpenAI-Organization", configuration.organizationIdentifier->toUtf8());
    for (const auto& [name, value] : configuration.customHeaders)
        built.setHeader(name.toUtf8(), value.toUtf8());
    // Without a body function the body is left as the BuiltRequest was default-constructed.
    if (body)
        built.body = body(boundary);
    return built;
}

}  // namespace quorvel
