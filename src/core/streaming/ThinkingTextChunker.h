#pragma once

#include "models/ThinkingChunk.h"

#include <QList>
#include <QString>

namespace quorvel {

// Cuts streamed reasoning text into paragraphs at blank lines, so finished
// paragraphs stay stable items and only the last one grows.
// One instance per answer; not thread-safe.
class ThinkingTextChunker {
public:
    void appendToken(const QString& token);
    // The completed chunks, then the working chunk when text is pending.
    QList<ThinkingChunk> getAllChunks() const;
    // Completes the pending text (unless it is blank) and empties the buffer.
    // Safe to call again, and to follow with more pieces.
    void finalize();

private:
    void appendCompleted(const QString& content);

    QList<ThinkingChunk> m_completedChunks;
    QString m_workingBuffer;
    // "\n\n" cannot start before this index of the buffer.
    qsizetype m_searchFrom = 0;
};

}  // namespace quorvel
