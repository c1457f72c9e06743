#pragma once

#include "content/TableAlignment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// A pipe table: one header text, one alignment and one text per row for each
// column. After parsing all of them have the same length, the column count.
struct ParsedTable {
    QStringList headers;
    QList<TableAlignment> alignments;
    QList<QStringList> rows;

    qsizetype columnCount() const { return headers.size(); }
    bool operator==(const ParsedTable&) const = default;

    // The cells of one table line, trimmed, with escaped pipes restored. Never empty.
    static QStringList parseTableCells(const QString& line);
    // A delimiter row: begins with a pipe, and every cell is dashes, colons and spaces with a dash.
    static bool isAlignmentLine(const QString& line);
    static QList<TableAlignment> parseAlignmentRow(const QString& line, qsizetype columnCount);
    static QList<TableAlignment> normalizeAlignments(QList<TableAlignment> alignments, qsizetype targetCount);
    static QStringList normalizeRow(QStringList cells, qsizetype targetCount);
    // Header line, delimiter line and body lines (untrimmed); nothing for fewer than two lines.
    static std::optional<ParsedTable> parseTable(const QStringList& lines);
};

}  // namespace quorvel
