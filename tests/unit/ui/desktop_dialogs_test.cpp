// Which save dialog an export gets, and what the app's own save sheet saves to.
#include "window/DesktopDialogs.h"

#include "support/QtPrinters.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace quorvel;

// bringsFileDialogs looks at a list of loaded library paths. Qt's GUI library, the xcb platform
// plugin and a bare GTK library do not count. Each of the three theme plugins does count once it
// appears in the platformthemes plugin folder.
TEST(DesktopDialogs, OnlyAThemeWithItsOwnFileDialogsCounts)
{
    const QString plugins = QStringLiteral("/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/");
    const QStringList base = {QStringLiteral("/lib/x86_64-linux-gnu/libQt6Gui.so.6"),
                              QStringLiteral("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so")};
    EXPECT_FALSE(DesktopDialogs::bringsFileDialogs(base));
    EXPECT_FALSE(DesktopDialogs::bringsFileDialogs(base + QStringList{QStringLiteral("/usr/lib/libgtk-3.so.0")}));
    for (const char* theme : {"libqgtk3.so", "libqxdgdesktopportal.so", "KDEPlasmaPlatformTheme6.so"})
        EXPECT_TRUE(DesktopDialogs::bringsFileDialogs(base + QStringList{plugins + QString::fromUtf8(theme)}))
            << theme;
    // This process loads no theme plugin (the tests run offscreen), but it
    // does see its own libraries.
    EXPECT_FALSE(DesktopDialogs().savesNatively());
    // The process's own libraries are joined with spaces, so a substring search finds Qt's core
    // library whatever its path and version.
    EXPECT_TRUE(DesktopDialogs::loadedLibraries().join(u' ').contains(QStringLiteral("libQt6Core")));
}

// saveTarget turns the folder and name typed into the sheet into a local file address, or an empty
// address when the name cannot be saved.
TEST(DesktopDialogs, TheSaveSheetSavesTheNameTypedInTheFolderTyped)
{
    const QString home = QDir::homePath();
    const struct {
        const char* folder;
        const char* name;
        const char* suffix;
        // From the cases: the suffix is added only when the name does not already end in it,
        // compared without case. The name is trimmed. A "~" or an empty folder means the home
        // folder. An empty or blank name, a slash, or ".." gives nothing. The characters "#", "?"
        // and "%" stay as literal characters of the file name.
        QString expected;  // a local file, or nothing
    } cases[] = {
        {"/home/someone/Documents", "Trip plan.md", "md", QStringLiteral("/home/someone/Documents/Trip plan.md")},
        {"/home/someone/Documents", "Trip plan", "md", QStringLiteral("/home/someone/Documents/Trip plan.md")},
        {"/home/someone/Documents", "NOTES.JSON", "json", QStringLiteral("/home/someone/Documents/NOTES.JSON")},
        {"/home/someone/", "  #1? 50% ", "md", QStringLiteral("/home/someone/#1? 50%.md")},
        {"~/Documents", "a", "md", home + QStringLiteral("/Documents/a.md")},
        {"", "a", "md", home + QStringLiteral("/a.md")},
        {"/tmp", "", "md", {}},
        {"/tmp", "   ", "md", {}},
        {"/tmp", "sub/a", "md", {}},
        {"/tmp", "..", "md", {}},
    };
    for (const auto& c : cases) {
        const QUrl url = DesktopDialogs::saveTarget(QString::fromUtf8(c.folder), QString::fromUtf8(c.name),
                                                    QString::fromUtf8(c.suffix));
        // An empty address is compared as a null QString, matching the empty expected value.
        EXPECT_EQ(url.isEmpty() ? QString() : url.toLocalFile(), c.expected) << c.folder << " " << c.name;
    }
    // The folder contains "#", which must stay part of the path when the address is split into
    // folder and file name.
    const QUrl suggested = QUrl::fromLocalFile(QStringLiteral("/home/someone/My #notes/Trip plan.md"));
    EXPECT_EQ(DesktopDialogs::folderOf(suggested), QStringLiteral("/home/someone/My #notes"));
    EXPECT_EQ(DesktopDialogs::fileNameOf(suggested), QStringLiteral("Trip plan.md"));
}
