#include "listmodels/MessageRowItem.h"

namespace quorvel {

MessageRowItem::MessageRowItem(QQuickItem* parent) : QQuickItem(parent) {}

void MessageRowItem::setContent(const QString& content)
{
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged();
}

void MessageRowItem::setThoughts(const QString& thoughts)
{
    if (m_thoughts == thoughts)
        return;
    m_thoughts = thoughts;
    emit thoughtsChanged();
}

void MessageRowItem::setContentChunks(const QVariant& chunks)
{
    m_contentChunks = chunks;
    emit contentChunksChanged();
}

}  // namespace quorvel
