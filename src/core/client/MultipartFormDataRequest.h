#pragma once

#include "client/ClientError.h"
#include "client/Configuration.h"
#include "client/JSONRequest.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <variant>

namespace quorvel {

// One outgoing form upload. The body writes itself for the boundary the
// builder picks (a fresh upper-case UUID).
struct MultipartFormDataRequest {
    std::function<QByteArray(const QString& boundary)> body;
    QUrl url;
    QString method = QStringLiteral("POST");

    std::variant<BuiltRequest, ClientError> build(const Configuration& configuration) const;
    std::variant<BuiltRequest, ClientError> build(const std::optional<QString>& token,
                                                  const std::optional<QString>& organizationIdentifier,
                                                  double timeoutInterval,
                                                  const QList<QPair<QString, QString>>& customHeaders) const;
    // As build(), with a given boundary (tests and the tool fix it).
    BuiltRequest buildWithBoundary(const Configuration& configuration, const QString& boundary) const;
};

}  // namespace quorvel
