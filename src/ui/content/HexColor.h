#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Colours written as hexadecimal text ("061820", "#FFF", "80FF0000" with the
// alpha byte first). Texts of another length give an almost transparent,
// almost black colour rather than an error, so a typo in a palette entry is
// visible but harmless.
class HexColor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static QColor fromHex(const QString& text);
    Q_INVOKABLE QColor color(const QString& text) const { return fromHex(text); }
};

}  // namespace quorvel
