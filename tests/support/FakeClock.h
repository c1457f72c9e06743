#pragma once

#include "platform/Clock.h"

#include <QList>
#include <QTimeZone>

#include <memory>

namespace quorvel::test {

// A clock whose time moves only when a test advances it. Scheduled tasks run
// in due order, on the calling thread, during advance().
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1735000000000LL, Qt::UTC));

    QDateTime now() const override;
    qint64 monotonicMs() const override { return m_monotonicMs; }
    ScheduledTask schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) override;

    void advance(std::chrono::milliseconds by);
    int pendingCount() const;

private:
    struct Pending {
        qint64 dueMs;
        quint64 order;
        QPointer<QObject> context;
        bool hadContext;
        std::shared_ptr<bool> cancelled;
        std::function<void()> task;
    };
    QDateTime m_start;
    qint64 m_monotonicMs = 0;
    quint64 m_order = 0;
    QList<std::shared_ptr<Pending>> m_pending;
};

}  // namespace quorvel::test
