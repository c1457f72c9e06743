#pragma once

#include "client/ClientError.h"
#include "client/ResponseStreamEvent.h"
#include "client/ServiceProtocol.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace quorvel {

class StreamChannel;

// The consumer's end of one answer stream, in the events of the Responses
// API whatever protocol carried it. It lives on the thread that started the
// stream and delivers there, in arrival order: eventReceived() for each
// decoded event, then finished() once (with the error that ended the stream,
// or nullopt when the answer ended normally). A stream that tried the
// protocols reports first which one the service answered with
// (protocolResolved()). cancel() or destroying the object stops the request;
// no signal follows a cancel.
class ResponseStream : public QObject {
    Q_OBJECT
public:
    ~ResponseStream() override;

    void cancel();
    // Events that keep coming are handed over at most every `interval`, in
    // one batch, rather than each as it arrives: a consumer that only shows
    // them that often is woken that often. The first event after a pause,
    // and the end of the stream, come at once. Zero (the default): each
    // network read's events as they arrive.
    void setDeliveryInterval(std::chrono::milliseconds interval);
    bool isFinished() const { return m_finished; }
    bool isCancelled() const { return m_cancelled; }

signals:
    void protocolResolved(quorvel::ServiceProtocol protocol);
    void eventReceived(const quorvel::ResponseStreamEvent& event);
    void finished(const std::optional<quorvel::ClientError>& error);

private:
    friend class StreamingClient;
    explicit ResponseStream(std::shared_ptr<StreamChannel> channel);
    void drain();
    // `whole`: no slices, the batch is small (see drain()).
    void deliver(bool whole);

    std::shared_ptr<StreamChannel> m_channel;
    // Taken from the channel but not yet delivered: delivery goes in slices
    // so that a fast stream never keeps the thread from other work (screen
    // refreshes, input) for long.
    std::deque<ResponseStreamEvent> m_pending;
    bool m_finishPending = false;
    std::optional<ClientError> m_finishError;
    // Carries a delivery on after its slice: a timer, not a queued call. The
    // event loop runs timers only once no posted event is waiting, so a
    // chain of queued slices would hold back every timer, a window's next
    // frame among them, until the whole batch was delivered.
    QTimer m_resume;
    bool m_finished = false;
    bool m_cancelled = false;
    std::chrono::milliseconds m_interval{0};
    QTimer m_quietEnd;
};

}  // namespace quorvel
