/*
 * Watches the window that holds `within` for key presses and takes Tab and Shift+Tab when the
 * focused item is a descendant of `within`, emitting tabPressed instead of letting Qt move the
 * focus. The event filter follows the item's windowChanged, so it always sits on whatever window
 * the item is in.
 */
#include "listmodels/TabKeyRouter.h"

#include <QKeyEvent>

namespace quorvel {

void TabKeyRouter::setWithin(QQuickItem* item)
{
    if (m_within == item)
        return;
    if (m_within)
        disconnect(m_within, nullptr, this, nullptr);
    m_within = item;
    if (item)
        connect(item, &QQuickItem::windowChanged, this, &TabKeyRouter::watch);
    // Called directly too, because windowChanged only reports later moves; a null item removes the
    // filter.
    watch(item ? item->window() : nullptr);
    emit withinChanged();
}

void TabKeyRouter::watch(QQuickWindow* window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool TabKeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || watched != m_window || !m_within)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        return false;
    // Ctrl+Tab and Alt+Tab are the window's and the desktop's.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    QQuickItem* focused = m_window->activeFocusItem();
    if (!focused || focused == m_within)
        return false;
    bool inside = false;
    // Starts at the focused item's parent; `within` itself was ruled out above, so only strict
    // descendants are taken.
    for (QQuickItem* item = focused->parentItem(); item && !inside; item = item->parentItem())
        inside = item == m_within;
    if (!inside)
        return false;
    // Backtab, or Tab with Shift, gives forward false; returning true stops the key here.
    emit tabPressed(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
    return true;
}

}  // namespace quorvel
