#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace quorvel {

// Columns and rows place their children, and learn their own size, only when
// the window next polishes them. A list row made now would report a height
// from before that placing, and change it once it is already in its place,
// moving every row below it. settle(item) places everything inside item at
// once, innermost first, so the height it reports is its final one.
class LayoutSettler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static void settle(QQuickItem* item);
    // The same for the parts of item that may have changed: those isFinal
    // says never change are left to the window (it places them when it next
    // polishes them).
    static void settleChanging(QQuickItem* item, bool (*isFinal)(const QQuickItem*));
};

}  // namespace quorvel
