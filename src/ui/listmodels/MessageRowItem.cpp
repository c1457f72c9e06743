#include "listmodels/MessageRowItem.h"

#include "common/LayoutSettler.h"
#include "content/ChunkItem.h"
#include "content/MessageContentState.h"

namespace quorvel {

MessageRowItem::MessageRowItem(QQuickItem* parent) : QQuickItem(parent) {}

void MessageRowItem::setContent(const QString& content)
{
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged();
    if (m_state)
        m_state->setContent(m_content);
    settleSoon();
}

void MessageRowItem::setThoughts(const QString& thoughts)
{
    if (m_thoughts == thoughts)
        return;
    m_thoughts = thoughts;
    emit thoughtsChanged();
    if (m_state)
        m_state->setThoughts(m_thoughts);
    settleSoon();
}

void MessageRowItem::setContentChunks(const QVariant& chunks)
{
    m_contentChunks = chunks;
    emit contentChunksChanged();
    if (m_state)
        m_state->setContentChunks(m_contentChunks);
    settleSoon();
}

MessageContentState* MessageRowItem::contentState() const
{
    return m_state;
}

void MessageRowItem::setContentState(MessageContentState* state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (m_state) {
        m_state->setContent(m_content);
        m_state->setThoughts(m_thoughts);
        m_state->setContentChunks(m_contentChunks);
    }
    emit contentStateChanged();
}

// A streaming refresh grows a text deep inside the row; the columns around it
// would place it, and learn their new heights, only when the window polishes
// them, inside the frame. Every change made there asks for one more frame,
// which then draws nothing new: about every second frame of a streaming
// answer. Placed here, once the refresh's changes are all in (a queued call
// runs before the frame), the frame finds nothing left to place.
void MessageRowItem::settleSoon()
{
    if (m_settlePending || !isComponentComplete())
        return;
    m_settlePending = true;
    QMetaObject::invokeMethod(this, &MessageRowItem::settle, Qt::QueuedConnection);
}

void MessageRowItem::settle()
{
    m_settlePending = false;
    // A completed chunk's view never changes again: only the chunk being
    // written, and what holds it, are walked.
    LayoutSettler::settleChanging(this, [](const QQuickItem* item) {
        const auto* chunk = qobject_cast<const ChunkItem*>(item);
        return chunk && chunk->isComplete();
    });
    emit settled();
}

}  // namespace quorvel
