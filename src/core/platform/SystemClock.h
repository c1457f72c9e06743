#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>

namespace quorvel {

// The real clock: QDateTime, QElapsedTimer and Qt's single-shot timers.
class SystemClock final : public Clock {
public:
    SystemClock();
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    ScheduledTask schedule(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> task) override;

private:
    QElapsedTimer m_elapsed;
};

}  // namespace quorvel
