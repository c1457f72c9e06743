#include "content/ViewportCuller.h"

#include "content/ChunkItem.h"

#include <QQuickWindow>

namespace quorvel {

ViewportCuller::ViewportCuller(QObject* parent) : QObject(parent) {}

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
    const QList<QQuickItem*> children = m_container->childItems();
    for (QQuickItem* child : children) {
        auto* chunk = qobject_cast<ChunkItem*>(child);
        if (!chunk)
            continue;
        const qreal y = top + chunk->y();
        chunk->setCulled(y + chunk->height() < -m_margin || y > windowHeight + m_margin);
    }
}

}  // namespace quorvel
