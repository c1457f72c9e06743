#include "client/StreamChannel.h"

#include "client/ClientWorkQueue.h"

#include <QMetaObject>

#include <algorithm>

#include <iterator>
#include <utility>

namespace quorvel {

void StreamChannel::push(std::deque<ResponseStreamEvent>&& events)
{
    std::lock_guard lock(m_mutex);
    if (m_finished || m_cancelled || events.empty())
        return;
    if (m_events.empty())
        m_events.swap(events);
    else
        std::move(events.begin(), events.end(), std::back_inserter(m_events));
    notifyLocked(false);
}

void StreamChannel::finish(std::optional<ClientError> error)
{
    std::lock_guard lock(m_mutex);
    if (m_finished || m_cancelled)
        return;
    m_finished = true;
    m_error = std::move(error);
    notifyLocked(true);
}

void StreamChannel::resolveProtocol(ServiceProtocol protocol)
{
    std::lock_guard lock(m_mutex);
    if (m_finished || m_cancelled)
        return;
    m_resolvedProtocol = protocol;
    notifyLocked(true);
}

bool StreamChannel::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_finished || m_cancelled;
}

void StreamChannel::attach(QObject* consumer, std::function<void()> drain)
{
    std::lock_guard lock(m_mutex);
    m_consumer = consumer;
    m_drain = std::move(drain);
    if (!m_events.empty() || m_finished)
        notifyLocked(true);
}

void StreamChannel::detach()
{
    std::lock_guard lock(m_mutex);
    m_consumer = nullptr;
    m_drain = nullptr;
}

void StreamChannel::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_events.clear();
    }
    ClientWorkQueue::post([self = shared_from_this()] {
        if (self->cancelRequest)
            self->cancelRequest();
    });
}

StreamChannel::Batch StreamChannel::take(std::chrono::milliseconds quiet)
{
    std::lock_guard lock(m_mutex);
    m_notifyPending = false;
    Batch batch;
    if (m_cancelled)
        return batch;
    batch.resolvedProtocol = std::exchange(m_resolvedProtocol, std::nullopt);
    batch.events.swap(m_events);
    // Decided under the lock that saw the channel empty or not: an event
    // pushed after an empty take wakes the consumer. A large batch is a
    // burst, which the consumer takes as fast as it comes.
    const std::size_t pacedMost =
        std::max(kPacedBatch, std::size_t(kPacedEventsPerSecond * std::size_t(m_lastQuiet.count()) / 1000));
    batch.paced = !batch.events.empty() && batch.events.size() <= pacedMost;
    const bool quietFollows = batch.paced && quiet.count() > 0;
    m_quietUntil = quietFollows ? std::chrono::steady_clock::now() + quiet : std::chrono::steady_clock::time_point{};
    m_lastQuiet = quietFollows ? quiet : std::chrono::milliseconds(0);
    if (m_finished && !m_delivered) {
        m_delivered = true;
        batch.finished = true;
        batch.error = m_error;
    }
    return batch;
}

void StreamChannel::notifyLocked(bool urgent)
{
    // One queued delivery at a time: the consumer drains everything queued
    // so far when it runs. A consumer destroyed meanwhile takes the queued
    // call with it. In a quiet window the consumer comes back by itself.
    if (m_notifyPending || !m_consumer)
        return;
    if (!urgent && m_quietUntil != std::chrono::steady_clock::time_point{} &&
        std::chrono::steady_clock::now() < m_quietUntil)
        return;
    m_notifyPending = true;
    // The consumer owns the channel, and its death drops the call.
    QMetaObject::invokeMethod(
        m_consumer,
        [this] {
            std::function<void()> drain;
            {
                std::lock_guard lock(m_mutex);
                // A take since the call was posted has seen to it (a quiet
                // window that closed as the call was posted takes the events
                // itself). Taking again would find nothing and end the
                // window that take began.
                if (!m_notifyPending)
                    return;
                drain = m_drain;
            }
            if (drain)
                drain();
        },
        Qt::QueuedConnection);
}

}  // namespace quorvel
