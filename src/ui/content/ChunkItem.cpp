/*
 * Keeps a chunk's properties and decides when its drawn text follows its content: at once while
 * visible or complete, otherwise through a single-shot timer that batches changes for a culled
 * working chunk. setContent, setIsComplete and setCulled all end in showContent. showContent stops
 * any pending timer and copies content to shownContent only when they differ.
 */
#include "content/ChunkItem.h"

namespace quorvel {

ChunkItem::ChunkItem(QQuickItem* parent) : QQuickItem(parent)
{
    m_culledRefresh.setSingleShot(true);
    m_culledRefresh.setInterval(kCulledRefreshMilliseconds);
    connect(&m_culledRefresh, &QTimer::timeout, this, &ChunkItem::showContent);
}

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
    // A culled, incomplete chunk starts the timer only if it is not already running, so steady
    // refreshes update the drawn text at most once per interval instead of pushing the wait back
    // each time.
    if (m_culled && !m_isComplete) {
        if (!m_culledRefresh.isActive())
            m_culledRefresh.start();
        return;
    }
    showContent();
}

void ChunkItem::showContent()
{
    m_culledRefresh.stop();
    if (m_shownContent == m_content)
        return;
    m_shownContent = m_content;
    emit shownContentChanged();
}

void ChunkItem::setIsComplete(bool complete)
{
    if (m_isComplete == complete)
        return;
    m_isComplete = complete;
    emit isCompleteChanged();
    showContent();
}

void ChunkItem::setCulled(bool culled)
{
    if (m_culled == culled)
        return;
    m_culled = culled;
    emit culledChanged();
    if (!m_culled)
        showContent();
}

}  // namespace quorvel
