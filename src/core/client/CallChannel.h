/*
 * Passes the single outcome of a call from a worker to a caller's thread. The worker calls
 * complete; the caller attaches a QObject and a deliver function, which then runs queued in that
 * object's thread, and take moves the outcome out. All state sits behind one mutex. cancel marks
 * the channel so that later complete and take calls yield nothing, then runs cancelRequest on the
 * work queue.
 */
#pragma once

#include "client/ClientError.h"
#include "client/ClientWorkQueue.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace quorvel {

// Carries the one outcome of a non-streaming call (a Result or the error)
// from the worker thread to the caller's thread.
template <typename Result> class CallChannel : public std::enable_shared_from_this<CallChannel<Result>> {
public:
    using Outcome = std::variant<Result, ClientError>;

    // Worker side; only the first outcome counts.
    void complete(Outcome outcome)
    {
        std::lock_guard lock(m_mutex);
        // A second complete, or one after cancel, is ignored.
        if (m_outcome || m_cancelled)
            return;
        m_outcome = std::move(outcome);
        notifyLocked();
    }

    // Caller side.
    void attach(QObject* consumer, std::function<void()> deliver)
    {
        std::lock_guard lock(m_mutex);
        m_consumer = consumer;
        m_deliver = std::move(deliver);
        // The order of attach and complete does not matter: when the outcome is already there, the
        // notification is queued here instead of in complete.
        if (m_outcome)
            notifyLocked();
    }

    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_consumer = nullptr;
        m_deliver = nullptr;
    }

    void cancel()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled)
                return;
            // The flag is set under the lock, but the post happens after the lock is released, so
            // cancelRequest never runs while m_mutex is held. shared_from_this requires the
            // channel to be owned by a shared_ptr.
            m_cancelled = true;
        }
        ClientWorkQueue::post([self = this->shared_from_this()] {
            if (self->cancelRequest)
                self->cancelRequest();
        });
    }

    std::optional<Outcome> take()
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return std::nullopt;
        // std::exchange leaves the channel empty, so a second take returns nullopt.
        return std::exchange(m_outcome, std::nullopt);
    }

    bool isCancelled() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

    // Worker side: aborts the HTTP task.
    std::function<void()> cancelRequest;

private:
    void notifyLocked()
    {
        if (m_consumer)
            QMetaObject::invokeMethod(m_consumer, m_deliver, Qt::QueuedConnection);
    }

    mutable std::mutex m_mutex;
    std::optional<Outcome> m_outcome;
    bool m_cancelled = false;
    // Not owned; detach clears it together with m_deliver, so no later complete queues a delivery.
    QObject* m_consumer = nullptr;
    std::function<void()> m_deliver;
};

}  // namespace quorvel
