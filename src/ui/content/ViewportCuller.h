#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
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

public:
    explicit ViewportCuller(QObject* parent = nullptr);

    QQuickItem* container() const { return m_container; }
    void setContainer(QQuickItem* container);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);

    // Culls now (the window's frames do it on their own).
    Q_INVOKABLE void update();

signals:
    void containerChanged();
    void marginChanged();

private:
    void followWindow(QQuickWindow* window);

    QPointer<QQuickItem> m_container;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frames;
    QMetaObject::Connection m_windowChanges;
    qreal m_margin = 300;
};

}  // namespace quorvel
