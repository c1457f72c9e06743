#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The interface names its symbols the way the designs do ("doc.on.doc",
// "chevron.right"); this one table maps each name to a glyph of the
// Material Design icon font (Theme.symbolFontFamily). An unknown name maps to
// a neutral placeholder glyph rather than to nothing, so a missing entry
// shows.
class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString glyph(const QString& symbolName);
    // Whether the table has the name.
    Q_INVOKABLE static bool has(const QString& symbolName);
};

}  // namespace quorvel
