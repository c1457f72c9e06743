#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// A reading of the platform's wall clock that renews itself every `interval`
// milliseconds, for text that ages ("5m ago"). It runs on the platform clock
// rather than a QML Timer so that tests move time forward instead of
// waiting. The first reading is taken when the object is made.
class ClockTicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
public:
    explicit ClockTicker(QObject* parent = nullptr);
    ~ClockTicker() override;

    const QDateTime& currentTime() const { return m_currentTime; }
    int interval() const { return m_interval; }
    void setInterval(int ms);

signals:
    void currentTimeChanged();
    void intervalChanged();

private:
    void schedule();
    void tick();

    QDateTime m_currentTime;
    int m_interval = 30000;
    ScheduledTask m_next;
};

}  // namespace quorvel
