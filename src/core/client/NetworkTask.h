#pragma once

#include "client/ClientError.h"
#include "client/JSONRequest.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QNetworkReply;
class QTimer;

namespace quorvel {

// One HTTP request run on the client's worker thread: reports the response
// head, each piece of the body and the completion. A request fails with
// timedOut when no bytes move for the request's time-out. Made, used and
// destroyed on the worker thread only.
class NetworkTask : public QObject {
    Q_OBJECT
public:
    NetworkTask(BuiltRequest request, QObject* parent);
    ~NetworkTask() override;

    // The response head arrived; returning false cancels the request
    // without reading the body.
    std::function<bool(const HTTPResponseInfo&)> onResponse;
    std::function<void(const QByteArray&)> onData;
    // Called once: nullopt when the response ended normally.
    std::function<void(const std::optional<URLError>&)> onComplete;

    void start();
    void cancel();

    static URLError urlError(int networkError, const QString& description);

private:
    void restartIdleTimer();
    void handleMetaData();
    void handleReadyRead();
    void handleFinished();
    void complete(const std::optional<URLError>& error);
    bool bodyCutShort() const;

    BuiltRequest m_request;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_idleTimer = nullptr;
    bool m_headSeen = false;
    int m_status = 0;
    qint64 m_bytesReceived = 0;
    bool m_stopped = false;  // body no longer wanted
    bool m_timedOut = false;
    bool m_completed = false;
};

}  // namespace quorvel
