#pragma once

#include "models/ContentChunk.h"
#include "platform/Clock.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Cuts one streamed answer into Markdown blocks (fenced code, pipe tables,
// paragraph runs) as soon as each block is known to be finished, so the view
// draws finished blocks once and redraws only the block still being written.
//
// Every decision depends only on the whole working buffer, but the buffer can
// grow to a whole code block or table; the facts the decisions need are kept
// up to date from the newly appended text only, so an answer costs time
// linear in its length however finely it is cut.
//
// One instance per answer; not thread-safe.
class StreamingMarkdownChunker {
public:
    // The clock gives the time part of completed chunks' identifiers; it must
    // outlive the chunker. Without one, the platform's clock of the moment.
    explicit StreamingMarkdownChunker(const Clock& clock);
    StreamingMarkdownChunker();

    // Appends a piece of answer text and runs one classification step. True
    // when the step completed a chunk or opened or closed a code block.
    bool appendToken(const QString& token);
    // The completed chunks, then the working chunk when text is pending.
    QList<ContentChunk> getAllChunks() const;
    // Flushes whatever is still open; called once after the last piece.
    void finalize();

private:
    // Facts about the working buffer outside code blocks, folded in from
    // [0, scannedTo).
    struct NormalScan {
        qsizetype scannedTo = 0;
        qsizetype firstNonSpace = -1;
        qsizetype lineBreaks = 0;
        bool previousLineHasPipe = false;
        bool lineHasPipe = false;
        bool lineHasDelimiter = false;
        QChar back1;  // the last two characters of the current line, for "---", ":--", "--:"
        QChar back2;
    };
    // Facts about the working buffer inside a code block.
    struct CodeScan {
        qsizetype scannedTo = 0;
        qsizetype lastFence = -1;
        bool hasLineFeedFence = false;   // "\n```" somewhere in the buffer
        bool afterFenceHasText = false;  // a character other than space or tab after lastFence
    };

    bool stepInCodeBlock();
    bool stepInTable();
    bool stepInNormal();

    void finalizeCodeBlock(const QString& afterFence);
    void finalizeTable();

    void resetNormalScan();
    void updateNormalScan();
    void updateCodeScan();

    void appendCompleted(const char* prefix, ContentChunkType type, const QString& content);
    QString nextTimeText();

    const Clock* m_clock;  // null: the platform's clock
    QList<ContentChunk> m_completedChunks;
    QString m_workingBuffer;
    bool m_isInCodeBlock = false;
    bool m_isInTable = false;
    std::optional<QString> m_codeBlockLanguage;

    NormalScan m_normal;
    CodeScan m_code;
    double m_lastTime = 0;
};

namespace chunking {

// True for the characters that end a line: U+000A to U+000D, U+0085, U+2028, U+2029.
inline bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Whether the last `count` user-perceived characters of text contain ch.
bool lastCharactersContain(const QString& text, int count, QChar ch);

// The identifier part made from a chunk's content: a 64-bit hash as a signed decimal.
QString contentHash(const QString& content);

// Seconds since 1970 in the shortest decimal form that reads back as the same number.
QString shortestDecimal(double seconds);

}  // namespace chunking

}  // namespace quorvel
