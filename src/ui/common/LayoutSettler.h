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
//
// The same placing, done inside the frame, costs a frame more: every change
// the window's polish makes asks for another frame, which then draws nothing
// new. A text that grows on every refresh of a streaming answer would have
// every second frame drawn for nothing. settleSoon(item) is for such an item
// when its size changes: once the changes of the moment are all in (a queued
// call, which runs before the frame), the columns and lists around it are
// placed, innermost first, so the frame finds nothing left to place.
class LayoutSettler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static void settle(QQuickItem* item);
    Q_INVOKABLE static void settleSoon(QQuickItem* item);
};

}  // namespace quorvel
