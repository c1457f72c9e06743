#pragma once

#include "client/ClientError.h"
#include "client/Configuration.h"
#include "models/JsonCoding.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace quorvel {

// A request ready for the network layer: headers, method and body bytes.
struct BuiltRequest {
    QNetworkRequest request;
    QByteArray method;
    QByteArray body;
    // No bytes moving for this long fails the request with timedOut; 0 means never.
    int timeoutMs = 0;
};

// One outgoing JSON request.
struct JSONRequest {
    std::optional<Json> body;
    QUrl url;
    QString method = QStringLiteral("POST");

    std::variant<BuiltRequest, ClientError> build(const Configuration& configuration) const;
    std::variant<BuiltRequest, ClientError> build(const std::optional<QString>& token,
                                                  const std::optional<QString>& organizationIdentifier,
                                                  double timeoutInterval,
                                                  const QList<QPair<QString, QString>>& customHeaders) const;
};

}  // namespace quorvel
