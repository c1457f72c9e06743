#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The views' copy actions: the platform's clipboard, plain text.
class Pasteboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Citation links go out as plain links to their sources.
    Q_INVOKABLE void copy(const QString& text) const;
    Q_INVOKABLE QString text() const;
};

}  // namespace quorvel
