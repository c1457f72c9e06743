/*
 * Decides whether the desktop brings its own file dialogs, and builds the save sheet's paths. It
 * lists the process's loaded shared objects with dl_iterate_phdr and looks for the file name of a
 * known theme plugin. savesNatively caches the answer in a function-local static, so a plugin
 * loaded after the first call is never seen.
 */
#include "window/DesktopDialogs.h"

#include <QDir>
#include <QFileInfo>

#include <link.h>

namespace quorvel {

bool DesktopDialogs::savesNatively() const
{
    static const bool native = bringsFileDialogs(loadedLibraries());
    return native;
}

QString DesktopDialogs::folderOf(const QUrl& file)
{
    return QDir::toNativeSeparators(QFileInfo(file.toLocalFile()).path());
}

QString DesktopDialogs::fileNameOf(const QUrl& file)
{
    return QFileInfo(file.toLocalFile()).fileName();
}

QUrl DesktopDialogs::saveTarget(const QString& folder, const QString& name, const QString& suffix)
{
    QString file = name.trimmed();
    // "." and ".." would name the folder itself or its parent rather than a file, so they are
    // refused.
    if (file.isEmpty() || file.contains(u'/') || file == u"." || file == u"..")
        return {};
    // The match ignores case, so "Notes.MD" with suffix "md" is kept as it is, while "notes"
    // becomes "notes.md".
    if (!suffix.isEmpty() && !file.endsWith(u'.' + suffix, Qt::CaseInsensitive))
        file += u'.' + suffix;
    QString dir = folder.trimmed();
    // Only "~" and "~/…" are expanded. "~user" stays a relative path, which absoluteFilePath
    // resolves against the current directory.
    if (dir == u"~" || dir.startsWith(QStringLiteral("~/")))
        dir = QDir::homePath() + dir.mid(1);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return QUrl::fromLocalFile(QDir::cleanPath(QDir(dir).absoluteFilePath(file)));
}

bool DesktopDialogs::bringsFileDialogs(const QStringList& loadedLibraries)
{
    // Qt's public interface does not say which theme it loaded; the theme's
    // plugin is a library of the process from the application's start.
    static const QStringList themes = {QStringLiteral("libqxdgdesktopportal.so"), QStringLiteral("libqgtk3.so"),
                                       QStringLiteral("KDEPlasmaPlatformTheme6.so")};
    for (const QString& library : loadedLibraries)
        if (themes.contains(QFileInfo(library).fileName()))
            return true;
    return false;
}

QStringList DesktopDialogs::loadedLibraries()
{
    QStringList names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The main program's entry has an empty name and is skipped. Returning 0 keeps the
            // iteration going.
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<QStringList*>(data)->append(QString::fromLocal8Bit(info->dlpi_name));
            return 0;
        },
        &names);
    return names;
}

}  // namespace quorvel
