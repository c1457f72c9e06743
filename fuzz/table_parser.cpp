// fuzz-links: quorvel_content
// The Markdown table parser on arbitrary text: cells come trimmed and never
// as an empty list, a parsed table is rectangular, and the table scan finds
// disjoint tables, each starting at a line that begins with a pipe, followed
// by a delimiter row, and each the parse of its own lines.
#include "content/ContentSegmenter.h"
#include "content/ParsedTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

void checkRectangular(const ParsedTable& table, qsizetype bodyRows)
{
    check(table.columnCount() > 0 && table.alignments.size() == table.columnCount());
    check(table.rows.size() == bodyRows);
    for (const QStringList& row : table.rows)
        check(row.size() == table.columnCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<ContentSegmenter::LineInfo> lines = ContentSegmenter::enumerateLines(text);
    QStringList texts;
    qsizetype expectedStart = 0;
    for (const auto& line : lines) {
        check(line.enclosingRange.location == expectedStart);
        check(text.mid(line.enclosingRange.location, line.text.size()) == line.text);
        expectedStart = line.enclosingRange.end();
        texts << line.text;

        const QStringList cells = ParsedTable::parseTableCells(line.text);
        check(!cells.isEmpty());
        for (const QString& cell : cells)
            check(cell.isEmpty() || (!isSpaceOrTab(cell.front()) && !isSpaceOrTab(cell.back())));
        if (ParsedTable::isAlignmentLine(line.text)) {
            for (const QString& cell : cells)
                check(cell.contains(u'-'));
            check(ParsedTable::parseAlignmentRow(line.text, 1).size() == cells.size());
        }
    }
    check(expectedStart == text.size());

    // The lines as one table, whatever they hold.
    const auto table = ParsedTable::parseTable(texts);
    check(table.has_value() == (texts.size() >= 2));
    if (table)
        checkRectangular(*table, texts.size() - 2);

    qsizetype previousEnd = 0;
    for (const auto& match : ContentSegmenter::findMarkdownTables(text)) {
        check(match.range.location >= previousEnd && match.range.end() <= text.size());
        previousEnd = match.range.end();
        QStringList own;
        for (const auto& line : lines) {
            if (line.enclosingRange.location >= match.range.location && line.enclosingRange.end() <= match.range.end())
                own << line.text;
        }
        check(own.size() >= 2 && ParsedTable::isAlignmentLine(own[1]));
        qsizetype first = 0;
        while (first < own[0].size() && isSpaceOrTab(own[0][first]))
            ++first;
        check(first < own[0].size() && own[0][first] == u'|');
        checkRectangular(match.table, own.size() - 2);
        check(ParsedTable::parseTable(own) == match.table);
    }
    return 0;
}
