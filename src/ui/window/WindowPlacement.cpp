#include "window/WindowPlacement.h"

#include "platform/PreferenceStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include <memory>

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

// Room for a window manager's frame: its title bar above the window, its
// borders around it.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

QRect availableArea(const QWindow& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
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
    for (const QRect& screen : screens) {
        if (!reachable(saved, screen))
            continue;
        // Larger than the screen now (a smaller one, a larger scale factor):
        // fitted to it as a first window is.
        if (saved.width() > screen.width() || saved.height() > screen.height())
            return firstPlace(saved.size(), screen);
        return saved;
    }
    const QRect& primary = screens.first();
    const QSize size(std::min(saved.width(), primary.width()), std::min(saved.height(), primary.height()));
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(primary.center());
    return placed;
}

QSize WindowPlacement::fitted(const QSize& wanted, const QRect& available)
{
    if (available.isEmpty())
        return wanted;
    const QSize room(std::max(1, available.width() - kFrameWidth), std::max(1, available.height() - kFrameHeight));
    return wanted.boundedTo(room);
}

QRect WindowPlacement::firstPlace(const QSize& wanted, const QRect& available)
{
    QRect placed(QPoint(0, 0), fitted(wanted, available));
    if (!available.isEmpty()) {
        // Centred with its frame: the title bar's height above it.
        const int border = kFrameWidth / 2;
        placed.moveCenter(available.adjusted(border, kFrameHeight - border, -border, -border).center());
    }
    return placed;
}

void WindowPlacement::restore(QWindow& window, const PreferenceStore& preferences)
{
    const QRect available = availableArea(window);
    // A minimum taller than the screen (a small one, or a large scale factor)
    // would push the composer below its edge.
    const QSize minimum = fitted(window.minimumSize(), available);
    window.setMinimumSize(minimum);
    const auto text = preferences.stringValue(kKey);
    const auto saved = text ? parse(*text) : std::nullopt;
    if (!saved) {
        window.setGeometry(firstPlace(window.size(), available));
        return;
    }
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    const QRect placed = place(*saved, screens);
    const QSize size = placed.size().expandedTo(minimum);
    // Some platforms (Wayland) place windows themselves: only the size holds there.
    window.setGeometry(QRect(placed.topLeft(), size));
}

void WindowPlacement::keep(QWindow& window, PreferenceStore& preferences)
{
    auto last = std::make_shared<QRect>();
    auto follow = [&window, last] {
        if (window.isVisible() && window.windowStates() == Qt::WindowNoState && window.width() > 0 &&
            window.height() > 0)
            *last = window.geometry();
    };
    QObject::connect(&window, &QWindow::xChanged, &window, follow);
    QObject::connect(&window, &QWindow::yChanged, &window, follow);
    QObject::connect(&window, &QWindow::widthChanged, &window, follow);
    QObject::connect(&window, &QWindow::heightChanged, &window, follow);
    QObject::connect(&window, &QWindow::visibleChanged, &window, follow);
    QObject::connect(&window, &QWindow::windowStateChanged, &window, follow);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, [&window, &preferences, last, follow] {
        follow();
        if (last->isValid())
            preferences.setValue(kKey, format(*last));
    });
}

}  // namespace quorvel
