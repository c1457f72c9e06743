#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QWindow;

namespace quorvel {

class PreferenceStore;

// The window's size and place, remembered in the preference file in use
// ("windowGeometry", as "x,y,width,height") and given back at the next start
// on a screen that is still there. The first start, with nothing
// remembered, fits the window to the screen.
class WindowPlacement {
public:
    static inline const QString kKey = QStringLiteral("windowGeometry");

    // The stored text as a rectangle; nothing for a text that is not four
    // numbers with a positive size.
    static std::optional<QRect> parse(const QString& text);
    static QString format(const QRect& rect);

    // Where a window remembered at `saved` opens, given the screens' available
    // areas (the first is the primary one): where it was when enough of it
    // (its title bar's reach) lies on a screen (fitted and centred there
    // when it is larger than that screen); otherwise the same size, at most
    // that of the primary screen, centred there.
    static QRect place(const QRect& saved, const QList<QRect>& screens);

    // A size brought within a screen's available area, leaving room for the
    // frame and title bar a window manager adds around the window.
    static QSize fitted(const QSize& wanted, const QRect& available);
    // Where a window opens with nothing remembered: its size fitted to the
    // available area and centred there.
    static QRect firstPlace(const QSize& wanted, const QRect& available);

    // Gives a window not yet shown its remembered geometry, or its first one,
    // and a minimum size that fits its screen.
    static void restore(QWindow& window, const PreferenceStore& preferences);
    // Follows the window's size and place while it is shown as a normal
    // window and writes the last ones when the application quits, however
    // it quits: by then a window closed from its title bar, or by a quit
    // that closes every window first, is already hidden.
    static void keep(QWindow& window, PreferenceStore& preferences);
};

}  // namespace quorvel
