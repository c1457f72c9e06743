#include "config/NetworkMonitor.h"

#include "platform/NetworkPathSource.h"

namespace quorvel {

NetworkMonitor::NetworkMonitor(std::unique_ptr<NetworkPathSource> source, QObject* parent)
    : QObject(parent), m_source(std::move(source))
{
    // Queued, so an update sent from the source's own thread is applied on
    // ours, and one still in the queue when we are destroyed does nothing.
    connect(m_source.get(), &NetworkPathSource::pathUpdated, this, &NetworkMonitor::assign, Qt::QueuedConnection);
    m_source->start();
}

NetworkMonitor::~NetworkMonitor()
{
    m_source->stop();
}

void NetworkMonitor::assign(bool satisfied)
{
    const bool changed = m_isConnected != satisfied;
    m_isConnected = satisfied;
    emit isConnectedAssigned(satisfied);
    if (changed)
        emit isConnectedChanged();
}

}  // namespace quorvel
