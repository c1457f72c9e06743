#pragma once

#include "platform/NetworkPathSource.h"

namespace quorvel {

// QNetworkInformation reachability when a backend loads (the first value is
// reliable; updates come where the platform sends them); otherwise the path
// is reported as usable.
class QtNetworkPathSource final : public NetworkPathSource {
    Q_OBJECT
public:
    explicit QtNetworkPathSource(QObject* parent = nullptr);
    void start() override;
    void stop() override;

private:
    QMetaObject::Connection m_connection;
    bool m_running = false;
};

}  // namespace quorvel
