/*
 * Tests the static parsers of ParsedTable. They split a row into trimmed cells and recognise the
 * delimiter row. They also map delimiter cells to TableAlignment values and build a table from its
 * lines. Building a table reconciles the header and delimiter widths and pads or cuts body rows to
 * the column count. Results are compared against expected lists in table-driven cases.
 */
#include "content/ParsedTable.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Outer pipes are dropped ("||a||" gives one cell), but empty interior cells are kept. Cells are
// trimmed of spaces and tabs only, and \| becomes a literal pipe unless it is the row's final
// pipe.
TEST(TableCells, SplitTrimAndEscapes)
{
    const struct {
        QString line;
        QStringList cells;
    } cases[] = {
        {"| a | b |", {"a", "b"}},
        {"a | b", {"a", "b"}},
        {"||a||", {"a"}},
        {"| x \\| y | z |", {"x | y", "z"}},
        // The trailing pipe goes before escapes are read.
        {"| a \\|", {"a \\"}},
        {"| a || b |", {"a", "", "b"}},
        {"|", {""}},
        {"  \t| a\t|  ", {"a"}},
        // Only spaces and tabs are trimmed.
        {"| a\u00A0|", {"a\u00A0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsedTable::parseTableCells(c.line), c.cells) << c.line.toStdString();
}

// Every cell must be dashes with optional colons. An empty cell, a colon-only cell, a stray letter
// or tab, or a row with no outer pipe fails, and so does a lone pipe.
TEST(TableCells, AlignmentLines)
{
    const struct {
        QString line;
        bool isAlignment;
    } cases[] = {
        {"|---|:--:|", true}, {"| - |", true},    {"  |:-|-:|  ", true}, {"| --- | |", false}, {"--- | ---", false},
        {"| :: |", false},    {"| -x- |", false}, {"|", false},          {"| -\t- |", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsedTable::isAlignmentLine(c.line), c.isAlignment) << c.line.toStdString();
}

TEST(TableParse, AlignmentsWidenAndNormalise)
{
    using A = TableAlignment;
    // A colon on both ends means center, only on the left or on neither means leading, and only on
    // the right means trailing. Missing columns up to the requested count are filled with leading.
    EXPECT_EQ(ParsedTable::parseAlignmentRow("| :-: | :-- | --: | - |", 4),
              (QList<A>{A::center, A::leading, A::trailing, A::leading}));
    EXPECT_EQ(ParsedTable::parseAlignmentRow("| --: |", 3), (QList<A>{A::trailing, A::leading, A::leading}));

    // A delimiter row wider than the header widens the table, so the header gets an empty third
    // name and the third column is leading.
    const auto table = ParsedTable::parseTable({"| a | b |", "|:--|--:|---|"});
    ASSERT_TRUE(table);
    EXPECT_EQ(table->headers, (QStringList{"a", "b", ""}));
    EXPECT_EQ(table->alignments, (QList<A>{A::leading, A::trailing, A::leading}));
    EXPECT_TRUE(table->rows.isEmpty());
}

TEST(TableParse, RowsArePaddedAndCut)
{
    // With three columns, a one-cell row is padded with empty strings and a five-cell row is cut
    // to three.
    const auto table = ParsedTable::parseTable({"| a | b | c |", "|---|---|---|", "| 1 |", "| 1 | 2 | 3 | 4 | 5 |"});
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->rows, (QList<QStringList>{{"1", "", ""}, {"1", "2", "3"}}));
}

TEST(TableParse, TooFewLinesGiveNothing)
{
    // Fewer than two lines cannot hold a header and a delimiter row, so there is no table.
    EXPECT_FALSE(ParsedTable::parseTable({}));
    EXPECT_FALSE(ParsedTable::parseTable({"| a |"}));
}

TEST(TableParse, FiveHundredColumns)
{
    QString header = "|";
    QString delimiter = "|";
    for (int i = 0; i < 500; ++i) {
        header += QString(" h%1 |").arg(i);
        delimiter += "---|";
    }
    // The single-cell body row is padded out to all 500 columns, and the last header keeps its
    // name h499.
    const auto table = ParsedTable::parseTable({header, delimiter, "| only |"});
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columnCount(), 500);
    EXPECT_EQ(table->alignments.size(), 500);
    ASSERT_EQ(table->rows.size(), 1);
    EXPECT_EQ(table->rows.first().size(), 500);
    EXPECT_EQ(table->headers.last(), "h499");
}

}  // namespace
