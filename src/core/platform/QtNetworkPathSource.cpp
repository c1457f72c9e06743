#include "platform/QtNetworkPathSource.h"

#include <QNetworkInformation>
#include <QTimer>

namespace quorvel {

namespace {
bool usable(QNetworkInformation::Reachability r)
{
    // Local or site reachability still lets a service on this machine or
    // network answer; only Disconnected means no path at all.
    return r != QNetworkInformation::Reachability::Disconnected;
}

QNetworkInformation* loadedBackend()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return QNetworkInformation::instance();
}
}  // namespace

QtNetworkPathSource::QtNetworkPathSource(QObject* parent) : NetworkPathSource(parent) {}

void QtNetworkPathSource::start()
{
    if (m_running)
        return;
    m_running = true;
    QNetworkInformation* info = loadedBackend();
    if (info) {
        m_connection = connect(info, &QNetworkInformation::reachabilityChanged, this,
                               [this](QNetworkInformation::Reachability r) { emit pathUpdated(usable(r)); });
    }
    // The first update arrives after start, as a platform monitor's would.
    QTimer::singleShot(0, this, [this] {
        if (!m_running)
            return;
        QNetworkInformation* current = QNetworkInformation::instance();
        const auto r = current ? current->reachability() : QNetworkInformation::Reachability::Unknown;
        emit pathUpdated(r == QNetworkInformation::Reachability::Unknown ? true : usable(r));
    });
}

void QtNetworkPathSource::stop()
{
    m_running = false;
    disconnect(m_connection);
}

}  // namespace quorvel
