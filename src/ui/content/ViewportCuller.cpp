#include "content/ViewportCuller.h"

#include "content/ChunkItem.h"

#include <QQuickWindow>

#include <algorithm>

namespace quorvel {

ViewportCuller::ViewportCuller(QObject* parent) : QObject(parent)
{
    m_outOfSightCheck.setSingleShot(true);
    m_outOfSightCheck.setTimerType(Qt::PreciseTimer);
    connect(&m_outOfSightCheck, &QTimer::timeout, this, &ViewportCuller::update);
}

void ViewportCuller::setContainer(QQuickItem* container)
{
    if (m_container == container)
        return;
    if (m_container)
        disconnect(m_windowChanges);
    m_container = container;
    if (m_container)
        m_windowChanges = connect(m_container, &QQuickItem::windowChanged, this, &ViewportCuller::followWindow);
    followWindow(m_container ? m_container->window() : nullptr);
    emit containerChanged();
}

void ViewportCuller::setMargin(qreal margin)
{
    if (qFuzzyCompare(m_margin, margin))
        return;
    m_margin = margin;
    emit marginChanged();
}

void ViewportCuller::followWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    disconnect(m_frames);
    m_window = window;
    // After the window's items are placed (polish), before they are drawn:
    // what is shown again is drawn in the same frame.
    if (m_window)
        m_frames = connect(m_window, &QQuickWindow::afterAnimating, this, &ViewportCuller::update);
}

void ViewportCuller::update()
{
    if (!m_container || !m_window)
        return;
    // Children are only ever moved within the container (a column), so one
    // mapping serves them all.
    const qreal top = m_container->mapToScene(QPointF(0, 0)).y();
    const qreal windowHeight = m_window->height();
    // Wholly above or below the window, with `margin` to spare.
    const auto beyond = [&](const ChunkItem* chunk, qreal margin) {
        const qreal y = top + chunk->y();
        return y + chunk->height() < -margin || y > windowHeight + margin;
    };
    const QList<QQuickItem*> children = m_container->childItems();
    const ChunkItem* lowest = nullptr;
    for (QQuickItem* child : children) {
        auto* chunk = qobject_cast<ChunkItem*>(child);
        if (!chunk)
            continue;
        chunk->setCulled(beyond(chunk, m_margin));
        if (!lowest || chunk->y() > lowest->y())
            lowest = chunk;
    }
    const bool outOfSight = lowest && beyond(lowest, 0);
    if (!outOfSight) {
        m_outOfSightSince.invalidate();
        m_outOfSightCheck.stop();
    } else if (!m_outOfSightSince.isValid()) {
        m_outOfSightSince.start();
    }
    const bool lastOutOfSight = outOfSight && m_outOfSightSince.elapsed() >= kOutOfSightDelayMs;
    // No frame may come to look again: the window is still.
    if (outOfSight && !lastOutOfSight && !m_outOfSightCheck.isActive())
        m_outOfSightCheck.start(int(std::max<qint64>(1, kOutOfSightDelayMs - m_outOfSightSince.elapsed())));
    if (lastOutOfSight != m_lastOutOfSight) {
        m_lastOutOfSight = lastOutOfSight;
        emit lastOutOfSightChanged();
    }
}

}  // namespace quorvel
