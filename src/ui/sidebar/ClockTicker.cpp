/*
 * Keeps a wall-clock reading fresh by chaining one-shot tasks on the platform clock: each tick
 * reads the time, notifies, then schedules the next. schedule() cancels the pending task first, so
 * one at most is pending.
 */
#include "sidebar/ClockTicker.h"

#include "platform/Platform.h"

#include <algorithm>

namespace quorvel {

ClockTicker::ClockTicker(QObject* parent) : QObject(parent), m_currentTime(Platform::clock().now())
{
    schedule();
}

ClockTicker::~ClockTicker()
{
    m_next.cancel();
}

void ClockTicker::setInterval(int ms)
{
    // Clamped to at least 1 ms.
    ms = std::max(ms, 1);
    if (ms == m_interval)
        return;
    m_interval = ms;
    schedule();
    emit intervalChanged();
}

void ClockTicker::schedule()
{
    m_next.cancel();
    m_next = Platform::clock().schedule(std::chrono::milliseconds(m_interval), this, [this] { tick(); });
}

void ClockTicker::tick()
{
    m_currentTime = Platform::clock().now();
    emit currentTimeChanged();
    schedule();
}

}  // namespace quorvel
