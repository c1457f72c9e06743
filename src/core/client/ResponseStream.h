#pragma once

#include "client/ClientError.h"
#include "client/ResponseStreamEvent.h"

#include <QObject>

#include <memory>
#include <optional>

namespace quorvel {

class StreamChannel;

// The consumer's end of one Responses stream. It lives on the thread that
// started the stream and delivers there, in arrival order: event() for each
// decoded event, then finished() once (with the error that ended the stream,
// or nullopt when the answer ended normally). cancel() or destroying the
// object stops the request; no signal follows a cancel.
class ResponseStream : public QObject {
    Q_OBJECT
public:
    ~ResponseStream() override;

    void cancel();
    bool isFinished() const { return m_finished; }
    bool isCancelled() const { return m_cancelled; }

signals:
    void event(const quorvel::ResponseStreamEvent& event);
    void finished(const std::optional<quorvel::ClientError>& error);

private:
    friend class StreamingClient;
    explicit ResponseStream(std::shared_ptr<StreamChannel> channel);
    void drain();

    std::shared_ptr<StreamChannel> m_channel;
    bool m_finished = false;
    bool m_cancelled = false;
};

}  // namespace quorvel
