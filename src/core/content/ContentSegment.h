#pragma once

#include "content/ParsedTable.h"

#include <QList>
#include <QString>

namespace quorvel {

// What one piece of a message is: Markdown source, one LaTeX formula (without
// its delimiters, sanitised) or one parsed pipe table.
struct SegmentKind {
    enum class Kind { markdown, latex, table };

    Kind kind = Kind::markdown;
    QString text;  // the Markdown source or the LaTeX source
    bool isDisplay = false;
    ParsedTable table;

    static SegmentKind markdown(QString text) { return {Kind::markdown, std::move(text), false, {}}; }
    static SegmentKind latex(QString text, bool isDisplay) { return {Kind::latex, std::move(text), isDisplay, {}}; }
    static SegmentKind makeTable(ParsedTable table) { return {Kind::table, {}, false, std::move(table)}; }

    bool operator==(const SegmentKind&) const = default;
};

QString caseName(SegmentKind::Kind kind);

// One unit of message rendering, identified by `id` within one parse result.
struct ContentSegment {
    QString id;
    SegmentKind kind;

    bool operator==(const ContentSegment&) const = default;
};

using ContentSegments = QList<ContentSegment>;

}  // namespace quorvel
