#include "streaming/ThinkingTextChunker.h"

namespace quorvel {

void ThinkingTextChunker::appendToken(const QString& token)
{
    m_workingBuffer.append(token);
    // Only the new text, and the character before it, can complete a blank
    // line, so a long paragraph is not searched again on every piece.
    for (;;) {
        const qsizetype blank = m_workingBuffer.indexOf(QLatin1String("\n\n"), m_searchFrom);
        if (blank < 0)
            break;
        const QString paragraph = m_workingBuffer.left(blank);
        if (!paragraph.trimmed().isEmpty())
            appendCompleted(paragraph);
        m_workingBuffer.remove(0, blank + 2);
        m_searchFrom = 0;
    }
    m_searchFrom = std::max<qsizetype>(0, m_workingBuffer.size() - 1);
}

QList<ThinkingChunk> ThinkingTextChunker::getAllChunks() const
{
    QList<ThinkingChunk> chunks = m_completedChunks;
    if (!m_workingBuffer.isEmpty())
        chunks.append({QStringLiteral("thinking_working_%1").arg(m_completedChunks.size()), m_workingBuffer, false});
    return chunks;
}

void ThinkingTextChunker::finalize()
{
    if (!m_workingBuffer.trimmed().isEmpty())
        appendCompleted(m_workingBuffer);
    m_workingBuffer.clear();
    m_searchFrom = 0;
}

void ThinkingTextChunker::appendCompleted(const QString& content)
{
    m_completedChunks.append({QStringLiteral("thinking_%1").arg(m_completedChunks.size()), content, true});
}

}  // namespace quorvel
