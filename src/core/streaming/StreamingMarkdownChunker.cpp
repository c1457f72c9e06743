#include "streaming/StreamingMarkdownChunker.h"

#include "platform/Platform.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvel {

namespace chunking {

bool lastCharactersContain(const QString& text, int count, QChar ch)
{
    if (text.isEmpty() || count <= 0)
        return false;
    // Grapheme boundaries are found on a window that starts right after a
    // line feed (always a boundary), so they are the same as in the whole
    // text while only the tail is examined.
    const qsizetype size = text.size();
    qsizetype from = size;
    for (;;) {
        const qsizetype lineFeed = from >= 2 ? text.lastIndexOf(u'\n', from - 2) : -1;
        from = lineFeed + 1;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, size - from);
        finder.toEnd();
        qsizetype start = size - from;
        int found = 0;
        while (found < count) {
            const qsizetype p = finder.toPreviousBoundary();
            if (p < 0)
                break;
            start = p;
            ++found;
            if (p == 0)
                break;
        }
        if (found == count || from == 0)
            return QStringView(text).sliced(from + start).contains(ch);
    }
}

QString contentHash(const QString& content)
{
    return QString::number(qint64(qHash(content, size_t(0))));
}

QString shortestDecimal(double seconds)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(seconds, 'g', QLocale::FloatingPointShortest);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

}  // namespace chunking

using chunking::isLineBreak;

namespace {

const QString kFence = QStringLiteral("```");

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool fenceAt(const QString& s, qsizetype i)
{
    return i >= 0 && i + 3 <= s.size() && s.at(i) == u'`' && s.at(i + 1) == u'`' && s.at(i + 2) == u'`';
}

bool endsWithTwoLineFeeds(const QString& s)
{
    return s.size() >= 2 && s.at(s.size() - 1) == u'\n' && s.at(s.size() - 2) == u'\n';
}

}  // namespace

StreamingMarkdownChunker::StreamingMarkdownChunker(const Clock& clock) : m_clock(&clock) {}

StreamingMarkdownChunker::StreamingMarkdownChunker() : m_clock(nullptr) {}

bool StreamingMarkdownChunker::appendToken(const QString& token)
{
    m_workingBuffer.append(token);
    if (m_isInCodeBlock)
        return stepInCodeBlock();
    if (m_isInTable)
        return stepInTable();
    return stepInNormal();
}

bool StreamingMarkdownChunker::stepInCodeBlock()
{
    updateCodeScan();
    const bool endsWithFence = fenceAt(m_workingBuffer, m_workingBuffer.size() - 3);
    if (!endsWithFence && !m_code.hasLineFeedFence)
        return false;
    // A fence with more text on its own line is an info string of a nested
    // fence, or a fence still being written: not a closing fence.
    const qsizetype afterStart = m_code.lastFence + 3;
    const bool afterBeginsWithLineFeed = afterStart < m_workingBuffer.size() && m_workingBuffer.at(afterStart) == u'\n';
    if (m_code.afterFenceHasText && !afterBeginsWithLineFeed)
        return false;
    finalizeCodeBlock(m_workingBuffer.sliced(afterStart));
    return true;
}

bool StreamingMarkdownChunker::stepInTable()
{
    if (endsWithTwoLineFeeds(m_workingBuffer)) {
        finalizeTable();
        return true;
    }
    if (m_workingBuffer.endsWith(u'\n')) {
        // The line just finished is taken to be another row when its end
        // holds a pipe.
        if (chunking::lastCharactersContain(m_workingBuffer, 10, u'|'))
            return false;
        finalizeTable();
        return true;
    }
    return false;
}

bool StreamingMarkdownChunker::stepInNormal()
{
    // No fence lies wholly in the text scanned before, so only the new text
    // (and the two characters before it) can hold the first fence.
    const qsizetype fence = m_workingBuffer.indexOf(kFence, std::max<qsizetype>(0, m_normal.scannedTo - 2));
    if (fence >= 0) {
        updateNormalScan();
        if (m_normal.firstNonSpace >= 0 && m_normal.firstNonSpace < fence)
            appendCompleted("paragraph_", ContentChunkType::paragraph(), m_workingBuffer.left(fence));
        // The info string is what has arrived of the fence's line so far.
        qsizetype lineEnd = fence + 3;
        while (lineEnd < m_workingBuffer.size() && !isLineBreak(m_workingBuffer.at(lineEnd)))
            ++lineEnd;
        const QString info = m_workingBuffer.sliced(fence + 3, lineEnd - fence - 3).trimmed();
        m_codeBlockLanguage = info.isEmpty() ? std::nullopt : std::optional<QString>(info);
        m_isInCodeBlock = true;
        m_workingBuffer.remove(0, fence);
        m_code = CodeScan{};
        updateCodeScan();
        return true;
    }

    updateNormalScan();
    if (m_normal.lineBreaks >= 1 && m_normal.previousLineHasPipe && m_normal.lineHasPipe && m_normal.lineHasDelimiter) {
        m_isInTable = true;
        return false;
    }

    // Counting UTF-16 units rather than characters changes nothing here: the
    // one buffer of three units ending in two line feeds that has fewer
    // characters is "\r\n\n", and its content is blank anyway.
    if (m_workingBuffer.size() >= 3 && endsWithTwoLineFeeds(m_workingBuffer)) {
        // The two line feeds are white space, so any visible character lies
        // before them.
        if (m_normal.firstNonSpace < 0)
            return false;
        appendCompleted("paragraph_", ContentChunkType::paragraph(), m_workingBuffer.left(m_workingBuffer.size() - 2));
        // The blank line stays: it starts the next block.
        m_workingBuffer = QStringLiteral("\n\n");
        resetNormalScan();
        return true;
    }
    return false;
}

void StreamingMarkdownChunker::finalizeCodeBlock(const QString& afterFence)
{
    const QString content = m_workingBuffer.left(m_workingBuffer.size() - afterFence.size());
    appendCompleted("codeblock_", ContentChunkType::codeBlock(m_codeBlockLanguage), content);
    m_isInCodeBlock = false;
    m_codeBlockLanguage.reset();
    m_workingBuffer = afterFence;
    resetNormalScan();
}

void StreamingMarkdownChunker::finalizeTable()
{
    const QString table = m_workingBuffer.trimmed();
    if (!table.isEmpty())
        appendCompleted("table_", ContentChunkType::table(), table);
    m_isInTable = false;
    m_workingBuffer.clear();
    resetNormalScan();
}

void StreamingMarkdownChunker::finalize()
{
    if (m_isInCodeBlock) {
        finalizeCodeBlock(QString());
        return;
    }
    if (m_isInTable) {
        finalizeTable();
        return;
    }
    if (m_workingBuffer.isEmpty())
        return;
    const QString paragraph = m_workingBuffer.trimmed();
    if (paragraph.isEmpty())
        return;  // left as the working chunk
    appendCompleted("paragraph_", ContentChunkType::paragraph(), paragraph);
    m_workingBuffer.clear();
    resetNormalScan();
}

QList<ContentChunk> StreamingMarkdownChunker::getAllChunks() const
{
    QList<ContentChunk> chunks = m_completedChunks;
    if (m_workingBuffer.isEmpty())
        return chunks;
    ContentChunk working;
    working.setContent(m_workingBuffer);
    working.isComplete = false;
    if (m_isInTable) {
        working.id = QStringLiteral("working_table");
        working.type = ContentChunkType::table();
    } else {
        working.id = QStringLiteral("working_current");
        working.type =
            m_isInCodeBlock ? ContentChunkType::codeBlock(m_codeBlockLanguage) : ContentChunkType::paragraph();
    }
    chunks.append(std::move(working));
    return chunks;
}

void StreamingMarkdownChunker::resetNormalScan()
{
    m_normal = NormalScan{};
    updateNormalScan();
}

void StreamingMarkdownChunker::updateNormalScan()
{
    NormalScan& s = m_normal;
    const QString& b = m_workingBuffer;
    for (qsizetype i = s.scannedTo; i < b.size(); ++i) {
        const QChar c = b.at(i);
        if (s.firstNonSpace < 0 && !c.isSpace())
            s.firstNonSpace = i;
        if (isLineBreak(c)) {
            ++s.lineBreaks;
            s.previousLineHasPipe = s.lineHasPipe;
            s.lineHasPipe = false;
            s.lineHasDelimiter = false;
            s.back1 = s.back2 = QChar();
            continue;
        }
        if (c == u'|')
            s.lineHasPipe = true;
        if (!s.lineHasDelimiter) {
            const bool dashes = (s.back2 == u'-' || s.back2 == u':') && s.back1 == u'-' && (c == u'-' || c == u':');
            // ":-:" is not one of the runs; "---", ":--" and "--:" are.
            if (dashes && !(s.back2 == u':' && c == u':'))
                s.lineHasDelimiter = true;
        }
        s.back2 = s.back1;
        s.back1 = c;
    }
    s.scannedTo = b.size();
}

void StreamingMarkdownChunker::updateCodeScan()
{
    CodeScan& s = m_code;
    const QString& b = m_workingBuffer;
    const qsizetype size = b.size();
    if (!s.hasLineFeedFence) {
        for (qsizetype i = std::max<qsizetype>(0, s.scannedTo - 3); i + 4 <= size; ++i) {
            if (b.at(i) == u'\n' && fenceAt(b, i + 1)) {
                s.hasLineFeedFence = true;
                break;
            }
        }
    }
    // The last fence can only have moved into the new text.
    qsizetype newFence = -1;
    for (qsizetype i = size - 3; i >= std::max<qsizetype>(0, s.scannedTo - 2); --i) {
        if (fenceAt(b, i)) {
            newFence = i;
            break;
        }
    }
    qsizetype from = s.scannedTo;
    if (newFence >= 0) {
        s.lastFence = newFence;
        s.afterFenceHasText = false;
        from = newFence + 3;
    }
    for (qsizetype i = from; i < size && !s.afterFenceHasText; ++i) {
        if (!isSpaceOrTab(b.at(i)))
            s.afterFenceHasText = true;
    }
    s.scannedTo = size;
}

void StreamingMarkdownChunker::appendCompleted(const char* prefix, ContentChunkType type, const QString& content)
{
    ContentChunk chunk;
    chunk.id = QLatin1String(prefix) + chunking::contentHash(content) + u'_' + nextTimeText();
    // Built by appending, the id would keep spare room; a long conversation
    // holds tens of thousands of them.
    chunk.id.squeeze();
    chunk.type = std::move(type);
    chunk.setContent(content);
    chunk.isComplete = true;
    m_completedChunks.append(std::move(chunk));
}

QString StreamingMarkdownChunker::nextTimeText()
{
    // Identifiers must be unique within the answer even when two equal
    // blocks complete within the clock's resolution.
    double t = (m_clock ? *m_clock : Platform::clock()).nowSecondsSince1970();
    if (t <= m_lastTime)
        t = std::nextafter(m_lastTime, std::numeric_limits<double>::infinity());
    m_lastTime = t;
    return chunking::shortestDecimal(t);
}

}  // namespace quorvel
