#pragma once

#include "client/ClientError.h"
#include "client/ResponseStreamEvent.h"
#include "client/ServiceProtocol.h"

#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel {

// The unbounded queue between the worker thread, which produces a stream's
// events, and the consumer's thread, which delivers them. After the first
// finish (or a cancel) everything else is dropped.
class StreamChannel : public std::enable_shared_from_this<StreamChannel> {
public:
    struct Batch {
        std::deque<ResponseStreamEvent> events;
        bool finished = false;
        std::optional<ClientError> error;
        // Set once, ahead of the events it precedes.
        std::optional<ServiceProtocol> resolvedProtocol;
        // A few events, as a stream at a model's pace brings them: a quiet
        // window follows (see take()).
        bool paced = false;
    };

    // Worker side. Events go in batches (all that one read decoded): one
    // lock and at most one wake-up of the consumer per batch.
    void push(std::deque<ResponseStreamEvent>&& events);
    void finish(std::optional<ClientError> error);
    // The protocol an automatic request found the service to speak.
    void resolveProtocol(ServiceProtocol protocol);
    bool isClosed() const;

    // Consumer side.
    void attach(QObject* consumer, std::function<void()> drain);
    void detach();
    void cancel();
    // Takes what has arrived. A consumer that takes events more often than
    // it can use them passes `quiet`: when the batch holds a few events (a
    // stream at a model's pace: up to kPacedBatch, or kPacedEventsPerSecond
    // over a longer window than the last take's), further events wake it no
    // sooner than that (it comes back for them itself, see
    // ResponseStream::setDeliveryInterval); an empty batch or a burst ends
    // the quiet. The end of the stream always wakes it at once.
    static constexpr std::size_t kPacedBatch = 8;
    static constexpr std::size_t kPacedEventsPerSecond = 200;
    Batch take(std::chrono::milliseconds quiet = {});
    // Runs on the worker when the consumer cancels; set and read there only.
    std::function<void()> cancelRequest;

private:
    void notifyLocked(bool urgent);

    mutable std::mutex m_mutex;
    std::deque<ResponseStreamEvent> m_events;
    bool m_finished = false;
    bool m_delivered = false;
    bool m_cancelled = false;
    std::optional<ClientError> m_error;
    std::optional<ServiceProtocol> m_resolvedProtocol;
    QObject* m_consumer = nullptr;
    std::function<void()> m_drain;
    bool m_notifyPending = false;
    std::chrono::steady_clock::time_point m_quietUntil;
    // The quiet window the last take asked for: the time over which the
    // next batch gathered.
    std::chrono::milliseconds m_lastQuiet{0};
};

}  // namespace quorvel
