#include "window/WindowPlacement.h"

#include "platform/PreferenceStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWindow>

namespace quorvel {

namespace {

// How much of a window must be on a screen for the user to reach it and drag
// it back: a good part of its top edge.
bool reachable(const QRect& window, const QRect& screen)
{
    const QRect top(window.x(), window.y(), window.width(), std::min(window.height(), 40));
    const QRect seen = top.intersected(screen);
    return seen.width() >= std::min(100, window.width()) && seen.height() >= std::min(20, top.height());
}

}  // namespace

std::optional<QRect> WindowPlacement::parse(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0 || values[2] > 100000 || values[3] > 100000)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QString WindowPlacement::format(const QRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect WindowPlacement::place(const QRect& saved, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return saved;
    for (const QRect& screen : screens)
        if (reachable(saved, screen))
            return saved;
    const QRect& primary = screens.first();
    const QSize size(std::min(saved.width(), primary.width()), std::min(saved.height(), primary.height()));
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(primary.center());
    return placed;
}

void WindowPlacement::restore(QWindow& window, const PreferenceStore& preferences)
{
    const auto text = preferences.stringValue(kKey);
    const auto saved = text ? parse(*text) : std::nullopt;
    if (!saved)
        return;
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    const QRect placed = place(*saved, screens);
    const QSize size = placed.size().expandedTo(window.minimumSize());
    // Some platforms (Wayland) place windows themselves: only the size holds there.
    window.setGeometry(QRect(placed.topLeft(), size));
}

void WindowPlacement::remember(const QWindow& window, PreferenceStore& preferences)
{
    if (window.visibility() == QWindow::Minimized || window.visibility() == QWindow::Hidden)
        return;
    const QRect rect = window.geometry();
    if (rect.width() > 0 && rect.height() > 0)
        preferences.setValue(kKey, format(rect));
}

}  // namespace quorvel
