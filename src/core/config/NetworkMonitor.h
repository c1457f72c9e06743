#pragma once

#include <QObject>

#include <memory>

namespace quorvel {

class NetworkPathSource;

// Whether the device has a usable network path. Starts watching when made;
// updates reach isConnected on this object's (the main) thread, and updates
// still queued when the monitor is gone are dropped.
class NetworkMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
public:
    explicit NetworkMonitor(std::unique_ptr<NetworkPathSource> source, QObject* parent = nullptr);
    ~NetworkMonitor() override;

    bool isConnected() const { return m_isConnected; }

signals:
    // Every path update, repeats included.
    void isConnectedAssigned(bool isConnected);
    // Only when the value changes.
    void isConnectedChanged();

private:
    void assign(bool satisfied);

    std::unique_ptr<NetworkPathSource> m_source;
    bool m_isConnected = true;
};

}  // namespace quorvel
