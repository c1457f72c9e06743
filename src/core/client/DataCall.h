#pragma once

#include "client/BuiltRequest.h"
#include "client/ClientError.h"

#include <QByteArray>
#include <QObject>

#include <memory>
#include <optional>

namespace quorvel {

template <typename Result> class CallChannel;

// A request whose whole answer is wanted at once, such as the model list:
// the response head and its body, up to a size. Runs on the client's worker
// thread like every other request. finished() is emitted once, on the
// thread that started it; then response() or error() holds the outcome.
// cancel() or destroying the object cancels the HTTP task; no signal
// follows a cancel.
class DataCall : public QObject {
    Q_OBJECT
public:
    struct Response {
        HTTPResponseInfo info;
        QByteArray body;
        // The body grew past the size allowed: the transfer was stopped
        // there and body is empty.
        bool tooLarge = false;
        // The transfer failed after the head had come: body is what came
        // before.
        std::optional<URLError> interruption;
    };

    // error() is a URLError when no response head came.
    static std::unique_ptr<DataCall> start(BuiltRequest request, qsizetype maxBodyBytes);
    ~DataCall() override;

    void cancel();
    bool isFinished() const { return m_finished; }
    const std::optional<Response>& response() const { return m_response; }
    const std::optional<ClientError>& error() const { return m_error; }

signals:
    void finished();

private:
    using Channel = CallChannel<Response>;
    explicit DataCall(std::shared_ptr<Channel> channel);
    void deliver();

    std::shared_ptr<Channel> m_channel;
    bool m_finished = false;
    std::optional<Response> m_response;
    std::optional<ClientError> m_error;
};

}  // namespace quorvel
