#pragma once

#include "client/BuiltRequest.h"
#include "client/ClientError.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// One HTTP request of a tool server's transport, run on the client's worker
// thread like every request of the client: the response head, the body as
// it arrives and the end reach the thread that started it, in order.
// Destroying the object (or cancel()) stops the request; nothing is
// delivered after that.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    std::function<void(const HTTPResponseInfo&)> onHead;
    std::function<void(const QByteArray&)> onData;
    // Once: nullopt when the response ended normally.
    std::function<void(const std::optional<URLError>&)> onFinished;

    // The callbacks must be set before control returns to the event loop.
    static std::unique_ptr<HttpExchange> start(BuiltRequest request, QObject* parent = nullptr);
    ~HttpExchange() override;

    void cancel();
    bool isFinished() const { return m_finished; }

    // A header of the response, compared without case; empty when absent.
    static QByteArray header(const HTTPResponseInfo& info, QByteArrayView name);

private:
    struct Link;
    explicit HttpExchange(std::shared_ptr<Link> link, QObject* parent);
    void deliver();

    std::shared_ptr<Link> m_link;
    bool m_finished = false;
};

}  // namespace quorvel
