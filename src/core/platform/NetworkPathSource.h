#pragma once

#include <QObject>

namespace quorvel {

// Reports whether the platform currently has a usable network path. Updates
// may be sent from any thread; receivers queue them to their own.
class NetworkPathSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkPathSource() override;

    // Begins watching; the first update follows shortly.
    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    void pathUpdated(bool satisfied);
};

}  // namespace quorvel
