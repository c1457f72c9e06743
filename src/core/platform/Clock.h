#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

// A scheduled task's handle. Cancelling it (or the context object going away)
// keeps the task from running.
class ScheduledTask {
public:
    ScheduledTask() = default;
    explicit ScheduledTask(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    void cancel()
    {
        if (m_cancelled)
            *m_cancelled = true;
    }
    bool isActive() const { return m_cancelled && !*m_cancelled; }

private:
    std::shared_ptr<bool> m_cancelled;
};

// Time and delays. Every delay of the core goes through this, so tests move
// time forward instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time.
    virtual QDateTime now() const = 0;
    // A monotonic reading in milliseconds, for measuring intervals.
    virtual qint64 monotonicMs() const = 0;
    // Runs task on the context object's thread after delay, unless the
    // context is destroyed or the handle cancelled first.
    virtual ScheduledTask schedule(std::chrono::milliseconds delay, QObject* context,
                                   std::function<void()> task) = 0;

    double nowSecondsSince1970() const { return double(now().toMSecsSinceEpoch()) / 1000.0; }
};

}  // namespace quorvel
