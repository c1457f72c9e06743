/*
 * Parses pipe tables from lines of text. parseTableCells splits one line into trimmed cells,
 * isAlignmentLine recognises the delimiter row, and parseAlignmentRow maps its cells to
 * alignments. parseTable ties them together: the first line gives the headers, the second the
 * alignments, and the rest the body, while normalizeRow and normalizeAlignments pad or cut each
 * list to one shared column count.
 */
#include "content/ParsedTable.h"

namespace quorvel {

namespace {

// Placeholder for an escaped pipe while the line is split on bare pipes.
const QString kEscapedPipe = QStringLiteral("__ESCAPED_PIPE__");

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Only spaces and tabs: a table cell may legitimately end in other white space.
QString trimSpacesAndTabs(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isSpaceOrTab(s.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

}  // namespace

// Outer spaces and tabs go first, then every leading and trailing pipe, so "| a | b\|c |" gives
// "a" and "b|c"; an empty or all-pipe line gives one empty cell.
QStringList ParsedTable::parseTableCells(const QString& line)
{
    QString s = trimSpacesAndTabs(line);
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == u'|')
        ++begin;
    while (end > begin && s.at(end - 1) == u'|')
        --end;
    s = s.mid(begin, end - begin);
    s.replace(QStringLiteral("\\|"), kEscapedPipe);
    QStringList cells = s.split(u'|', Qt::KeepEmptyParts);
    for (QString& cell : cells) {
        cell.replace(kEscapedPipe, QStringLiteral("|"));
        cell = trimSpacesAndTabs(cell);
    }
    return cells;
}

bool ParsedTable::isAlignmentLine(const QString& line)
{
    if (!trimSpacesAndTabs(line).startsWith(u'|'))
        return false;
    const QStringList cells = parseTableCells(line);
    if (cells.isEmpty())
        return false;
    // Each cell needs at least one dash and nothing but dashes, colons and spaces: "|:--|--:|"
    // passes, while "| a |" and "|::|" do not.
    for (const QString& cell : cells) {
        if (!cell.contains(u'-'))
            return false;
        for (QChar c : cell) {
            if (c != u'-' && c != u':' && c != u' ')
                return false;
        }
    }
    return true;
}

QList<TableAlignment> ParsedTable::parseAlignmentRow(const QString& line, qsizetype columnCount)
{
    const QStringList cells = parseTableCells(line);
    if (cells.isEmpty())
        return QList<TableAlignment>(columnCount, TableAlignment::leading);
    QList<TableAlignment> result;
    result.reserve(cells.size());
    // A colon at both ends means center, a colon only at the end means trailing, and anything else
    // means leading: ":-:", "--:" and ":--" give center, trailing and leading.
    for (const QString& raw : cells) {
        const QString cell = trimSpacesAndTabs(raw);
        const bool starts = cell.startsWith(u':');
        const bool ends = cell.endsWith(u':');
        if (starts && ends)
            result.append(TableAlignment::center);
        else if (ends)
            result.append(TableAlignment::trailing);
        else
            result.append(TableAlignment::leading);
    }
    // The result is never shorter than the header; a shorter delimiter row is padded with leading,
    // and a longer one keeps its extra columns.
    return normalizeAlignments(result, std::max(columnCount, cells.size()));
}

QList<TableAlignment> ParsedTable::normalizeAlignments(QList<TableAlignment> alignments, qsizetype targetCount)
{
    // A negative count is treated as zero; longer lists are cut and shorter ones padded.
    targetCount = std::max<qsizetype>(targetCount, 0);
    if (alignments.size() > targetCount)
        alignments.resize(targetCount);
    while (alignments.size() < targetCount)
        alignments.append(TableAlignment::leading);
    return alignments;
}

QStringList ParsedTable::normalizeRow(QStringList cells, qsizetype targetCount)
{
    targetCount = std::max<qsizetype>(targetCount, 0);
    if (cells.size() > targetCount)
        cells.resize(targetCount);
    while (cells.size() < targetCount)
        cells.append(QString());
    return cells;
}

std::optional<ParsedTable> ParsedTable::parseTable(const QStringList& lines)
{
    if (lines.size() < 2)
        return std::nullopt;
    const QStringList headerCells = parseTableCells(lines.at(0));
    QList<TableAlignment> alignments = parseAlignmentRow(lines.at(1), headerCells.size());
    if (headerCells.isEmpty())
        return std::nullopt;
    // The column count is the wider of header and delimiter row: headers "a|b" over "|--|--|--|"
    // give three columns, and the header is padded with an empty third cell.
    const qsizetype columns = std::max(headerCells.size(), alignments.size());
    ParsedTable table;
    table.headers = normalizeRow(headerCells, columns);
    if (alignments.size() < headerCells.size())
        alignments = normalizeAlignments(alignments, columns);
    table.alignments = alignments;
    table.rows.reserve(lines.size() - 2);
    for (qsizetype i = 2; i < lines.size(); ++i)
        table.rows.append(normalizeRow(parseTableCells(lines.at(i)), columns));
    return table;
}

}  // namespace quorvel
