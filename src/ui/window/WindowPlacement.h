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
// on a screen that is still there.
class WindowPlacement {
public:
    static inline const QString kKey = QStringLiteral("windowGeometry");

    // The stored text as a rectangle; nothing for a text that is not four
    // numbers with a positive size.
    static std::optional<QRect> parse(const QString& text);
    static QString format(const QRect& rect);

    // Where a window remembered at `saved` opens, given the screens' available
    // areas (the first is the primary one): where it was when enough of it
    // (its title bar's reach) lies on a screen; otherwise the same size, at
    // most that of the primary screen, centred there.
    static QRect place(const QRect& saved, const QList<QRect>& screens);

    // Applies the remembered geometry to a window not yet shown.
    static void restore(QWindow& window, const PreferenceStore& preferences);
    static void remember(const QWindow& window, PreferenceStore& preferences);
};

}  // namespace quorvel
