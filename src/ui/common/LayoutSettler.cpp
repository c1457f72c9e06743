#include "LayoutSettler.h"

#include <QQuickItem>

namespace quorvel {

namespace {

bool placesChildren(const QQuickItem* item)
{
    // Column, Row, Grid and Flow share this base; its name is all that is public.
    return item->inherits("QQuickBasePositioner");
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

}  // namespace

void LayoutSettler::settle(QQuickItem* item)
{
    if (item)
        settleTree(item);
}

}  // namespace quorvel
