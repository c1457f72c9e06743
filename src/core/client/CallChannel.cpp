/*
 * Holds one call outcome under a mutex and passes it between threads. complete stores the first
 * outcome, attach or complete queues the consumer's deliver function to run in the consumer
 * object's thread, and take moves the outcome out unless cancel has run. cancel posts
 * cancelRequest to ClientWorkQueue, and shared_from_this keeps the channel alive until that task
 * runs.
 */
#include "client/CallChannel.h"

#include "client/ClientWorkQueue.h"

#include <QMetaObject>

namespace quorvel {

void CallChannel::complete(Outcome outcome)
{
    std::lock_guard lock(m_mutex);
    // Once cancelled, a late outcome from the worker is dropped, so it never reaches the consumer.
    if (m_outcome || m_cancelled)
        return;
    m_outcome = std::move(outcome);
    notifyLocked();
}

void CallChannel::attach(QObject* consumer, std::function<void()> deliver)
{
    std::lock_guard lock(m_mutex);
    m_consumer = consumer;
    m_deliver = std::move(deliver);
    if (m_outcome)
        notifyLocked();
}

void CallChannel::detach()
{
    std::lock_guard lock(m_mutex);
    m_consumer = nullptr;
    m_deliver = nullptr;
}

void CallChannel::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
    }
    ClientWorkQueue::post([self = shared_from_this()] {
        if (self->cancelRequest)
            self->cancelRequest();
    });
}

bool CallChannel::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

std::optional<CallChannel::Outcome> CallChannel::take()
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return std::nullopt;
    return std::exchange(m_outcome, std::nullopt);
}

void CallChannel::notifyLocked()
{
    if (m_consumer)
        QMetaObject::invokeMethod(m_consumer, m_deliver, Qt::QueuedConnection);
}

}  // namespace quorvel
