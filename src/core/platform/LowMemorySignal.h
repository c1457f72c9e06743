#pragma once

#include <QObject>

namespace quorvel {

// The platform's low-memory warning. Phones send it when the system wants
// memory back; desktop systems have no such warning, so on desktop only tests
// (or a future platform hook) raise it.
class LowMemorySignal : public QObject {
    Q_OBJECT
public:
    static LowMemorySignal& shared();

    // Announces a low-memory warning to every subscriber.
    void notifyLowMemory();

signals:
    void lowMemory();

private:
    LowMemorySignal() = default;
};

}  // namespace quorvel
