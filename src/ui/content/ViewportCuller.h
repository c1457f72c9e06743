#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Hides the drawing of the chunk views of a long answer that lie far outside
// the window, keeping their places and sizes. A view stays in the scene even
// when the list has scrolled it out of sight, and every frame walks the
// scene: the renderer's list of what to draw and the hover test go through
// every item of every chunk, so an answer's cost per frame would grow with
// its length. Once per frame, after the window has placed its items and
// before it draws them, each chunk view (ChunkItem) among the children of
// `container` is told whether it lies more than `margin` beyond the window's
// top or bottom edge; what a scroll brings in is shown again in the frame
// that shows it. What is culled keeps its text, its size and its matches for
// find.
class ViewportCuller : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)
    // The lowest chunk view lies wholly beyond the window's edge (margin or
    // not), and has for kOutOfSightDelayMs: the end of a streaming answer is
    // out of sight, not just passing the edge while the list catches up.
    // Back in sight counts at once.
    Q_PROPERTY(bool lastOutOfSight READ lastOutOfSight NOTIFY lastOutOfSightChanged)

public:
    explicit ViewportCuller(QObject* parent = nullptr);

    QQuickItem* container() const { return m_container; }
    void setContainer(QQuickItem* container);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);
    bool lastOutOfSight() const { return m_lastOutOfSight; }

    static constexpr int kOutOfSightDelayMs = 250;

    // Culls now (the window's frames do it on their own).
    Q_INVOKABLE void update();

signals:
    void containerChanged();
    void marginChanged();
    void lastOutOfSightChanged();

private:
    void followWindow(QQuickWindow* window);

    QPointer<QQuickItem> m_container;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frames;
    QMetaObject::Connection m_windowChanges;
    qreal m_margin = 300;
    bool m_lastOutOfSight = false;
    // Since when the lowest chunk view has been seen out of sight.
    QElapsedTimer m_outOfSightSince;
    QTimer m_outOfSightCheck;
};

}  // namespace quorvel
