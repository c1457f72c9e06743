/*
 * Wall time is UTC; monotonic time counts milliseconds since this clock was constructed.
 */
#include "platform/SystemClock.h"

#include <QTimer>

namespace quorvel {

SystemClock::SystemClock()
{
    m_elapsed.start();
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    return m_elapsed.elapsed();
}

ScheduledTask SystemClock::schedule(std::chrono::milliseconds delay, QObject* context,
                                    std::function<void()> task)
{
    // The flag is shared with the returned ScheduledTask; the timer runs the task only while the
    // flag is false and sets it first, so the task runs at most once.
    auto cancelled = std::make_shared<bool>(false);
    QTimer::singleShot(delay, context, [cancelled, task = std::move(task)] {
        if (!*cancelled) {
            *cancelled = true;
            task();
        }
    });
    return ScheduledTask(cancelled);
}

}  // namespace quorvel
