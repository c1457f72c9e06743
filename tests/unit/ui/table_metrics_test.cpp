/*
 * Checks how table columns are sized from their cell texts, through the C++ call and through the
 * map form that QML passes. The widths are rebuilt with the application font at 16 pixels, header
 * bold and body regular, so the expectations match only while TableMetrics measures the same way.
 */
#include "content/TableMetrics.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Width of `text` in the application font at 16 pixels, bold or regular, as the expected widths
// are computed.
qreal width(const QString& text, bool bold)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(16);
    f.setBold(bold);
    return QFontMetricsF(f).horizontalAdvance(text);
}

TEST(TableMetrics, ColumnWidthsFromCellTexts)
{
    ParsedTable table;
    table.headers = {"Name", "n", "Notes"};
    // The third column holds 200 "w"s, far wider than any cap, and the second row's "**x**" is
    // measured as it stands.
    table.rows = {{"a", "a much longer body text", QString(200, 'w')}, {"b", "", "**x**"}};
    const QMap<int, qreal> widths = TableMetrics::measureColumnWidths(table);
    ASSERT_EQ(widths.size(), 3);
    // Header measured in bold, body in regular, each plus the cell padding.
    EXPECT_DOUBLE_EQ(widths[0], std::max(width("Name", true), width("a", false)) + 24);
    // The header "n" is narrower than the long body text, so the body sets this column.
    EXPECT_DOUBLE_EQ(widths[1], width("a much longer body text", false) + 24);
    // 200 "w"s plus padding would pass 300, so the test expects the column held at exactly 300.
    EXPECT_DOUBLE_EQ(widths[2], 300);
    EXPECT_GT(width("Name", true), width("Name", false));
}

TEST(TableMetrics, QmlFormGivesOneWidthPerColumn)
{
    TableMetrics metrics;
    const QVariantList widths = metrics.columnWidths(
        {{"headers", QStringList{"a", ""}}, {"rows", QVariantList{QVariant(QStringList{"", ""})}}});
    ASSERT_EQ(widths.size(), 2);
    // The second column has an empty header and an empty cell, so only the 24 of padding is left.
    EXPECT_DOUBLE_EQ(widths[1].toDouble(), 24);
}

}  // namespace
}  // namespace quorvel
