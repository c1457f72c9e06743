#pragma once

#include "client/ParsingOptions.h"
#include "client/ServiceProtocol.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

// Everything a client needs to address and authorise its requests; fixed
// when the client is made.
struct Configuration {
    std::optional<QString> token;                   // sent as a bearer token
    std::optional<QString> organizationIdentifier;  // sent as OpenAI-Organization
    QString host;
    QString basePath = QStringLiteral("/v1");
    int port = 443;
    QString scheme = QStringLiteral("https");
    // A request fails with timedOut when no bytes move for this long.
    double timeoutInterval = 60.0;
    // Extra header fields, set after the fixed ones (replacing a same-named one).
    QList<QPair<QString, QString>> customHeaders;
    ParsingOptions parsingOptions;
    // How answers are asked for (OpenAI::streamAnswer).
    ServiceProtocol protocol = ServiceProtocol::responses;

    // The address of an endpoint path such as "/responses"; an empty local
    // file address when the parts do not form a valid one, so that sending
    // fails with the HTTP client's own error.
    QUrl components(const QString& path) const;

    int timeoutMilliseconds() const;
    bool operator==(const Configuration&) const = default;
};

}  // namespace quorvel
