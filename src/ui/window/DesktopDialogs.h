#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Whether the desktop gives the app its own file dialogs. Qt's dialogs come
// from the platform theme it loads for the desktop it finds (the portal's,
// GTK's or Plasma's bring the desktop's dialog); without one of those, Qt
// Quick draws a dialog of its own, which is made for a large window and
// not this one, so the app shows a save sheet instead.
class DesktopDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool savesNatively READ savesNatively CONSTANT)
public:
    using QObject::QObject;

    bool savesNatively() const;

    // The save sheet's side: the folder and the name a suggested file's
    // address stands for, and the file a folder and a name typed stand for
    // ("~" the home folder, the suffix added to a name without it). Nothing
    // for a name that is empty or holds a folder separator.
    Q_INVOKABLE static QString folderOf(const QUrl& file);
    Q_INVOKABLE static QString fileNameOf(const QUrl& file);
    Q_INVOKABLE static QUrl saveTarget(const QString& folder, const QString& name, const QString& suffix);

    // Whether one of these loaded libraries is a platform theme with its
    // own file dialogs.
    static bool bringsFileDialogs(const QStringList& loadedLibraries);
    // The file names of the shared libraries loaded in this process.
    static QStringList loadedLibraries();
};

}  // namespace quorvel
