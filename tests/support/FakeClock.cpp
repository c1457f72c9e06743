/*
 * Simulated time: now() is the start time plus a monotonic offset that moves only in advance().
 * advance() runs due tasks one by one in due-time order, and tasks due at the same time run in the
 * order they were scheduled. Each task carries a cancel flag shared with its ScheduledTask. A task
 * given a context also carries a guarded pointer, which drops the task once the context is
 * destroyed.
 */
#include "FakeClock.h"

#include <QTimeZone>

#include <algorithm>

namespace quorvel::test {

FakeClock::FakeClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime FakeClock::now() const
{
    return m_start.addMSecs(m_monotonicMs);
}

ScheduledTask FakeClock::schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> task)
{
    auto p = std::make_shared<Pending>();
    // Negative delays run as zero.
    p->dueMs = m_monotonicMs + std::max<qint64>(0, delay.count());
    p->order = m_order++;
    p->context = context;
    p->hadContext = context != nullptr;
    p->cancelled = std::make_shared<bool>(false);
    p->task = std::move(task);
    m_pending.append(p);
    return ScheduledTask(p->cancelled);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_monotonicMs + by.count();
    for (;;) {
        auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const auto& a, const auto& b) {
            return a->dueMs != b->dueMs ? a->dueMs < b->dueMs : a->order < b->order;
        });
        if (next == m_pending.end() || (*next)->dueMs > target)
            break;
        auto p = *next;
        m_pending.erase(next);
        // Time stands at the task's due time while it runs, and a task scheduled during it that
        // falls due by the target also runs in this call. Example: with tasks due at 50 and 100,
        // advance(100) runs both in that order and leaves time at 100.
        m_monotonicMs = std::max(m_monotonicMs, p->dueMs);
        if (*p->cancelled || (p->hadContext && !p->context))
            continue;
        *p->cancelled = true;
        p->task();
    }
    m_monotonicMs = target;
}

int FakeClock::pendingCount() const
{
    return int(std::count_if(m_pending.begin(), m_pending.end(), [](const auto& p) {
        return !*p->cancelled && (!p->hadContext || p->context);
    }));
}

}  // namespace quorvel::test
