#include "common/LargeTextViewport.h"

namespace quorvel {

LargeTextViewport::LargeTextViewport(QObject* parent) : QObject(parent) {}

void LargeTextViewport::setTarget(QQuickItem* target)
{
    if (m_target == target)
        return;
    disconnect(m_textChanges);
    m_target = target;
    if (m_target) {
        // Any text item: its change signal by name (a TextEdit's, a TextArea's).
        const QMetaObject* meta = m_target->metaObject();
        const int signal = meta->indexOfSignal("textChanged()");
        const int slot = metaObject()->indexOfMethod("follow()");
        if (signal >= 0 && slot >= 0)
            m_textChanges = QMetaObject::connect(m_target, signal, this, slot, Qt::DirectConnection);
        follow();
    }
    emit targetChanged();
}

bool LargeTextViewport::drawsOnlyInView(const QQuickItem* item)
{
    return item && item->flags().testFlag(QQuickItem::ItemObservesViewport);
}

void LargeTextViewport::follow()
{
    if (!m_target)
        return;
    // `length` counts the characters without building the text.
    const bool large = m_target->property("length").toInt() > kLargeTextCharacters;
    const bool wasLarge = drawsOnlyInView(m_target);
    if (wasLarge == large)
        return;
    m_target->setFlag(QQuickItem::ItemObservesViewport, large);
    // A TextEdit keeps the last text it was asked for until it is asked
    // again: a long text sent or cleared away would stay in memory, twice
    // its size, for as long as the field lives. Asking now keeps the short
    // one instead.
    if (wasLarge)
        m_target->property("text");
}

}  // namespace quorvel
