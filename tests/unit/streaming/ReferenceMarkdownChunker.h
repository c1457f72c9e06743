/*
 * Models the chunking rules by rescanning one growing buffer after each piece and deciding whether
 * to move finished text into the completed list. The chunker is in one of three modes at a time:
 * plain text, inside a code fence, or inside a table. Each mode checks only its own ways out.
 * appendToken returns true when a chunk is completed or a code block opens. finalize closes
 * whatever is still open, and getAllChunks lists the finished chunks followed by the buffer as one
 * working chunk.
 */
#pragma once

// The chunking rules written down as plainly as possible: every step rescans
// the whole working buffer. Too slow for real answers; it is what the real
// chunker must agree with, result for result.

#include "models/ContentChunk.h"
#include "streaming/StreamingMarkdownChunker.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <optional>

namespace quorvel::test {

class ReferenceMarkdownChunker {
public:
    bool appendToken(const QString& token)
    {
        buffer += token;
        // Inside code, the block can close only when the buffer ends with a fence or holds a fence
        // at the start of a line.
        if (inCode) {
            if (!buffer.endsWith(fence) && !buffer.contains(QStringLiteral("\n```")))
                return false;
            // Only the last fence counts. With "```md\ntext\n```js" the text after it is "js",
            // which is neither blank nor the start of a new line, so the block stays open.
            const qsizetype last = buffer.lastIndexOf(fence);
            const QString after = buffer.mid(last + 3);
            if (!stripSpacesAndTabs(after).isEmpty() && !after.startsWith(u'\n'))
                return false;
            // The block ends at that fence. Trailing spaces, or a newline and what follows it,
            // stay in the buffer as the start of the next paragraph.
            finalizeCodeBlock(after);
            return true;
        }
        // A blank line ends a table. Any other line break ends it only if the last 10 graphemes
        // hold no pipe, and then the pipe-free line belongs to the table.
        if (inTable) {
            if (buffer.endsWith(QStringLiteral("\n\n"))) {
                finalizeTable();
                return true;
            }
            if (buffer.endsWith(u'\n')) {
                if (lastCharacters(buffer, 10).contains(u'|'))
                    return false;
                finalizeTable();
                return true;
            }
            return false;
        }
        // The fence check runs before the table check. The first fence anywhere, even mid-line,
        // opens a block, and any non-blank text before it becomes a finished paragraph.
        const qsizetype f = buffer.indexOf(fence);
        if (f >= 0) {
            const QString before = buffer.left(f);
            if (!before.trimmed().isEmpty())
                complete("paragraph_", ContentChunkType::paragraph(), before);
            // The language is read only from what the buffer holds now. "```sql\n" gives "sql",
            // while "```" alone gets no language even if "sql" arrives in the next piece.
            const QString firstLine = lines(buffer.mid(f + 3)).first().trimmed();
            language = firstLine.isEmpty() ? std::nullopt : std::optional<QString>(firstLine);
            inCode = true;
            // Keeping the buffer from the fence on makes the opening fence part of the block's
            // content.
            buffer = buffer.mid(f);
            return true;
        }
        // Everything in the buffer, including text above the header row, becomes the table. A
        // whole table in one piece ends with an empty last line, so it never matches here.
        const QStringList ls = lines(buffer);
        if (ls.size() >= 2) {
            const QString& last = ls.at(ls.size() - 1);
            const QString& previous = ls.at(ls.size() - 2);
            if (previous.contains(u'|') && last.contains(u'|') &&
                (last.contains(QStringLiteral("---")) || last.contains(QStringLiteral(":--")) ||
                 last.contains(QStringLiteral("--:")))) {
                inTable = true;
                return false;
            }
        }
        // This cuts only when the buffer ends with exactly "\n\n" and has at least 3 graphemes.
        // "a\n\n" flushes "a", "\n\n" alone does not, and a blank line inside the buffer never
        // cuts.
        if (buffer.endsWith(QStringLiteral("\n\n")) && characters(buffer) >= 3) {
            const QString content = buffer.left(buffer.size() - 2);
            if (content.trimmed().isEmpty())
                return false;
            complete("paragraph_", ContentChunkType::paragraph(), content);
            // The two line feeds stay behind, so the next paragraph begins with them.
            buffer = QStringLiteral("\n\n");
            return true;
        }
        return false;
    }

    void finalize()
    {
        if (inCode) {
            finalizeCodeBlock(QString());
            return;
        }
        if (inTable) {
            finalizeTable();
            return;
        }
        // A buffer of only whitespace is left as the working chunk; otherwise the trimmed text
        // becomes the last paragraph.
        if (buffer.isEmpty())
            return;
        const QString t = buffer.trimmed();
        if (!t.isEmpty()) {
            complete("paragraph_", ContentChunkType::paragraph(), t);
            buffer.clear();
        }
    }

    // Completed chunks carry "prefix_hash" as identifier: the time part is
    // compared separately.
    QList<ContentChunk> getAllChunks() const
    {
        QList<ContentChunk> out = completed;
        // No working chunk is added for an empty buffer. In code mode it is typed with the
        // language read so far.
        if (!buffer.isEmpty()) {
            if (inTable)
                out.append({QStringLiteral("working_table"), ContentChunkType::table(), buffer, false});
            else
                out.append({QStringLiteral("working_current"),
                            inCode ? ContentChunkType::codeBlock(language) : ContentChunkType::paragraph(), buffer,
                            false});
        }
        return out;
    }

    // Splits at each character chunking::isLineBreak accepts. A trailing break yields a final
    // empty string, and an empty text yields one empty line, so first() is always valid.
    static QStringList lines(const QString& text)
    {
        QStringList out;
        QString current;
        for (QChar c : text) {
            if (chunking::isLineBreak(c)) {
                out.append(current);
                current.clear();
            } else {
                current += c;
            }
        }
        out.append(current);
        return out;
    }

private:
    // finalize passes an empty string, so an unclosed buffer becomes a finished block whole.
    void finalizeCodeBlock(const QString& after)
    {
        complete("codeblock_", ContentChunkType::codeBlock(language), buffer.left(buffer.size() - after.size()));
        inCode = false;
        language.reset();
        buffer = after;
    }

    // A table that trims to nothing is dropped.
    void finalizeTable()
    {
        const QString t = buffer.trimmed();
        if (!t.isEmpty())
            complete("table_", ContentChunkType::table(), t);
        inTable = false;
        buffer.clear();
    }

    // Finished identifiers are only prefix plus content hash, with no time part.
    void complete(const char* prefix, ContentChunkType type, const QString& content)
    {
        completed.append({QLatin1String(prefix) + chunking::contentHash(content), type, content, true});
    }

    static QString stripSpacesAndTabs(QString s)
    {
        while (!s.isEmpty() && (s.front() == u' ' || s.front() == u'\t'))
            s.remove(0, 1);
        while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'\t'))
            s.chop(1);
        return s;
    }

    // Counts grapheme boundaries after the start, so "a\n\n" gives 3.
    static qsizetype characters(const QString& s)
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
        qsizetype n = 0;
        while (finder.toNextBoundary() != -1)
            ++n;
        return n;
    }

    // Steps back n grapheme boundaries from the end. Shorter text is returned whole.
    static QString lastCharacters(const QString& s, int n)
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
        finder.toEnd();
        qsizetype start = s.size();
        for (int i = 0; i < n; ++i) {
            const qsizetype p = finder.toPreviousBoundary();
            if (p < 0)
                break;
            start = p;
        }
        return s.mid(start);
    }

    const QString fence = QStringLiteral("```");
    QList<ContentChunk> completed;
    QString buffer;
    bool inCode = false;
    bool inTable = false;
    std::optional<QString> language;
};

}  // namespace quorvel::test
