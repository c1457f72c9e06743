/*
 * Holds a list row's three streaming texts and forwards each change to the attached
 * MessageContentState, if there is one. Attaching a state pushes the current texts into it at
 * once, so the texts and the state can be set in either order.
 */
#include "listmodels/MessageRowItem.h"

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
}

void MessageRowItem::setThoughts(const QString& thoughts)
{
    if (m_thoughts == thoughts)
        return;
    m_thoughts = thoughts;
    emit thoughtsChanged();
    if (m_state)
        m_state->setThoughts(m_thoughts);
}

void MessageRowItem::setContentChunks(const QVariant& chunks)
{
    // There is no equality check, so every write notifies and is forwarded, even when the value is
    // the same.
    m_contentChunks = chunks;
    emit contentChunksChanged();
    if (m_state)
        m_state->setContentChunks(m_contentChunks);
}

MessageContentState* MessageRowItem::contentState() const
{
    return m_state;
}

void MessageRowItem::setContentState(MessageContentState* state)
{
    if (m_state == state)
        return;
    // A null state only detaches; the texts stay here until another state is attached.
    m_state = state;
    if (m_state) {
        m_state->setContent(m_content);
        m_state->setThoughts(m_thoughts);
        m_state->setContentChunks(m_contentChunks);
    }
    emit contentStateChanged();
}

}  // namespace quorvel
