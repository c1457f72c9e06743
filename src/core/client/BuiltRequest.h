#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QUrl>

namespace quorvel {

// A request ready for the network layer: address, method, header fields and
// body bytes. The transport adds only what HTTP itself needs (Host, the
// body's Content-Length, the encodings it can decode).
struct BuiltRequest {
    QUrl url;
    QByteArray method = "GET";
    // In the order they were set; names are unique, compared without case.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // No bytes moving for this long fails the request with timedOut; 0 means never.
    int timeoutMs = 0;

    // Sets a field, replacing one of the same name. A name or value with a
    // line break or NUL could start a field of its own: such a field is not set.
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

}  // namespace quorvel
