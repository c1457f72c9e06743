/*
 * Estimates column widths from cell texts at kFontPixelSize in the application font, headers in
 * bold: each column gets its widest text plus kCellPadding, capped at kMaxColumnWidth.
 * columnWidths rebuilds a ParsedTable from SegmentedContent's QVariantMap and returns one width
 * per column.
 */
#include "content/TableMetrics.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace quorvel {

QMap<int, qreal> TableMetrics::measureColumnWidths(const ParsedTable& table)
{
    QFont regular = QGuiApplication::font();
    regular.setPixelSize(kFontPixelSize);
    QFont bold = regular;
    bold.setBold(true);
    const QFontMetricsF regularMetrics(regular);
    const QFontMetricsF boldMetrics(bold);
    // Padding is added before the cap: a 100 px text gives 124, a 290 px text gives 300.
    auto clamp = [](qreal w) { return std::min(w + kCellPadding, kMaxColumnWidth); };

    QMap<int, qreal> widths;
    for (int j = 0; j < table.headers.size(); ++j)
        widths[j] = clamp(boldMetrics.horizontalAdvance(table.headers.at(j)));
    for (const QStringList& row : table.rows) {
        for (int j = 0; j < row.size(); ++j) {
            const qreal w = clamp(regularMetrics.horizontalAdvance(row.at(j)));
            auto it = widths.find(j);
            // Rows longer than the headers add their extra columns here.
            if (it == widths.end())
                widths.insert(j, w);
            else
                *it = std::max(*it, w);
        }
    }
    return widths;
}

QVariantList TableMetrics::columnWidths(const QVariantMap& table) const
{
    ParsedTable parsed;
    parsed.headers = table.value(QStringLiteral("headers")).toStringList();
    for (const QVariant& row : table.value(QStringLiteral("rows")).toList())
        parsed.rows.append(row.toStringList());
    const QMap<int, qreal> widths = measureColumnWidths(parsed);
    QVariantList out;
    // One entry for each index up to the highest measured column.
    const int columns = widths.isEmpty() ? 0 : widths.lastKey() + 1;
    for (int j = 0; j < columns; ++j)
        out.append(widths.value(j, kCellPadding));
    return out;
}

}  // namespace quorvel
