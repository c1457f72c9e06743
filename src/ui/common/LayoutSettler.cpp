#include "LayoutSettler.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QQuickItem>

#include <algorithm>

namespace quorvel {

namespace {

bool placesChildren(const QQuickItem* item)
{
    // Column, Row, Grid and Flow share this base; its name is all that is public.
    return item->inherits("QQuickBasePositioner");
}

bool placesRows(const QQuickItem* item)
{
    // ListView and GridView, which place their rows in forceLayout().
    return item->inherits("QQuickItemView");
}

// Innermost first: a column's height is known only once the columns inside
// it have placed their children.
void settleTree(QQuickItem* item)
{
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        settleTree(child);
    if (placesChildren(item))
        item->ensurePolished();
}

// Items whose size changed since the queued settling was asked for; main
// thread only.
QList<QPointer<QQuickItem>>& changed()
{
    static QList<QPointer<QQuickItem>> items;
    return items;
}

void settleChanged()
{
    const QList<QPointer<QQuickItem>> items = std::exchange(changed(), {});
    // Every column and list around a changed item, each once, deepest first:
    // a column's height is final only once those inside it are placed.
    QList<std::pair<int, QQuickItem*>> around;
    for (const QPointer<QQuickItem>& item : items) {
        if (!item)
            continue;
        QList<QQuickItem*> chain;
        for (QQuickItem* outer = item->parentItem(); outer; outer = outer->parentItem())
            chain.append(outer);
        for (qsizetype i = 0; i < chain.size(); ++i) {
            QQuickItem* outer = chain[i];
            const int depth = int(chain.size() - i);
            const bool known = std::any_of(around.cbegin(), around.cend(),
                                           [outer](const auto& entry) { return entry.second == outer; });
            if (!known && (placesChildren(outer) || placesRows(outer)))
                around.append({depth, outer});
        }
    }
    std::stable_sort(around.begin(), around.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<QPointer<QQuickItem>> ordered;
    for (const auto& entry : around)
        ordered.append(entry.second);
    // Placing one may delete another (a list dropping a row it no longer shows).
    for (const QPointer<QQuickItem>& outer : ordered) {
        if (!outer)
            continue;
        if (placesChildren(outer))
            outer->ensurePolished();
        else
            QMetaObject::invokeMethod(outer, "forceLayout");
    }
}

}  // namespace

void LayoutSettler::settle(QQuickItem* item)
{
    if (item)
        settleTree(item);
}

void LayoutSettler::settleSoon(QQuickItem* item)
{
    if (!item)
        return;
    QList<QPointer<QQuickItem>>& items = changed();
    if (std::any_of(items.cbegin(), items.cend(), [item](const QPointer<QQuickItem>& known) { return known == item; }))
        return;
    items.append(item);
    if (items.size() == 1)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &settleChanged, Qt::QueuedConnection);
}

}  // namespace quorvel
