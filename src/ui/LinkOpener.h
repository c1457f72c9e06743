#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The views' one way to open an address from service data (answer links,
// sources, fetched pages): the platform's opener, which refuses every scheme
// but http, https and mailto.
class LinkOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Whether the address was handed to the system.
    Q_INVOKABLE bool open(const QString& address) const;
};

}  // namespace quorvel
