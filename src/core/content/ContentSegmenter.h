#pragma once

#include "content/ContentSegment.h"
#include "content/ParsedTable.h"

#include <QList>
#include <QString>

namespace quorvel {

// Cuts one message text into Markdown, LaTeX and table segments, keeping code
// spans and code blocks away from the mathematics detector. Pure functions;
// ranges are UTF-16 indices, length limits count user-perceived characters.
class ContentSegmenter {
public:
    static constexpr qsizetype kMaxDetectedCharacters = 50000;
    static constexpr qsizetype kMaxMarkdownSegmentCharacters = 8000;

    struct TextRange {
        qsizetype location = 0;
        qsizetype length = 0;
        qsizetype end() const { return location + length; }
        bool intersects(const TextRange& o) const { return location < o.end() && o.location < end(); }
        bool contains(qsizetype position) const { return position >= location && position < end(); }
        bool operator==(const TextRange&) const = default;
    };

    struct TableMatch {
        TextRange range;
        ParsedTable table;
    };

    struct LineInfo {
        QString text;
        TextRange enclosingRange;  // the line and its terminator
    };

    static ContentSegments parseContent(const QString& content);
    static QList<TableMatch> findMarkdownTables(const QString& content);
    static ContentSegments splitMarkdownSegment(const QString& text, const QString& baseId);

    static QString sanitizeLatex(const QString& latex);
    static QString normalizeTextCommands(const QString& s);
    static QString rewriteTextContent(const QString& inner);

    // Lines ended by LF, CR, CR LF, U+2028 or U+2029; a final terminator starts no extra line.
    static QList<LineInfo> enumerateLines(const QString& content);
};

}  // namespace quorvel
