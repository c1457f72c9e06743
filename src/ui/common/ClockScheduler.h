#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Delays for views on the platform's clock rather than a QML Timer, so that
// tests move time forward instead of waiting (copy feedback, for one). Each
// call schedules its own run; destroying the object drops what is pending.
class ClockScheduler : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    // Calls callback (a function without arguments) after ms milliseconds.
    Q_INVOKABLE void after(int ms, const QJSValue& callback);
};

}  // namespace quorvel
