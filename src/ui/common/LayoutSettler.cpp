#include "LayoutSettler.h"

#include <QHash>
#include <QQuickItem>

namespace quorvel {

namespace {

bool placesChildren(const QQuickItem* item)
{
    // Column, Row, Grid and Flow share this base; its name is all that is
    // public. Asked once per type: a streaming row is walked on every refresh.
    static QHash<const QMetaObject*, bool> known;
    const QMetaObject* type = item->metaObject();
    if (const auto it = known.constFind(type); it != known.cend())
        return *it;
    const bool places = item->inherits("QQuickBasePositioner");
    known.insert(type, places);
    return places;
}

// Innermost first: a column's height is known only once the columns inside
// it have placed their children.
using IsFinal = bool (*)(const QQuickItem*);

void settleTree(QQuickItem* item, IsFinal isFinal)
{
    if (isFinal && isFinal(item))
        return;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        settleTree(child, isFinal);
    if (placesChildren(item))
        item->ensurePolished();
}

}  // namespace

void LayoutSettler::settle(QQuickItem* item)
{
    if (item)
        settleTree(item, nullptr);
}

void LayoutSettler::settleChanging(QQuickItem* item, bool (*isFinal)(const QQuickItem*))
{
    if (item)
        settleTree(item, isFinal);
}

}  // namespace quorvel
