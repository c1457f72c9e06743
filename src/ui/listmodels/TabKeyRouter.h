#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Tab and Shift+Tab pressed while the keyboard is on something inside an
// item (not on the item itself) are handed to that item instead of Qt's
// focus chain. A control with activeFocusOnTab moves the focus itself, in
// the order its items were made, before any ancestor hears the key: a list
// whose rows come and go in any order needs to say where Tab goes.
class TabKeyRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* within READ within WRITE setWithin NOTIFY withinChanged)

public:
    using QObject::QObject;

    QQuickItem* within() const { return m_within; }
    void setWithin(QQuickItem* item);

signals:
    void withinChanged();
    // The key was taken: the handler moves the focus.
    void tabPressed(bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);

    QPointer<QQuickItem> m_within;
    QPointer<QQuickWindow> m_window;
};

}  // namespace quorvel
