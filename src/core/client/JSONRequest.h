/*
 * Holds one outgoing JSON request: an optional body, a target URL and an HTTP method that defaults
 * to POST. It builds a BuiltRequest or a ClientError either from a Configuration or from a token,
 * organization identifier, timeout and custom headers passed separately.
 */
#pragma once

#include "client/BuiltRequest.h"
#include "client/ClientError.h"
#include "client/Configuration.h"
#include "models/JsonCoding.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace quorvel {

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
