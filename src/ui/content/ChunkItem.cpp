#include "content/ChunkItem.h"

namespace quorvel {

ChunkItem::ChunkItem(QQuickItem* parent) : QQuickItem(parent) {}

void ChunkItem::setChunkId(const QString& id)
{
    if (m_chunkId == id)
        return;
    m_chunkId = id;
    emit chunkIdChanged();
}

void ChunkItem::setChunkType(const QString& type)
{
    if (m_chunkType == type)
        return;
    m_chunkType = type;
    emit chunkTypeChanged();
}

void ChunkItem::setContent(const QString& content)
{
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged();
    const bool blank = std::all_of(m_content.cbegin(), m_content.cend(), [](QChar c) { return c.isSpace(); });
    if (blank != m_isBlank) {
        m_isBlank = blank;
        emit isBlankChanged();
    }
}

void ChunkItem::setIsComplete(bool complete)
{
    if (m_isComplete == complete)
        return;
    m_isComplete = complete;
    emit isCompleteChanged();
}

}  // namespace quorvel
