#pragma once

#include "content/ParsedTable.h"

#include <QMap>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Column widths of a table estimated from its cell texts in one pass, so a
// table gets stable columns without laying its cells out twice.
class TableMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr qreal kCellPadding = 24;
    static constexpr qreal kMaxColumnWidth = 300;
    static constexpr int kFontPixelSize = 16;

    using QObject::QObject;

    // Column index to width: the widest cell text (headers in bold) plus the
    // cell padding, at most kMaxColumnWidth.
    static QMap<int, qreal> measureColumnWidths(const ParsedTable& table);

    // For QML: takes the table map of SegmentedContent, returns one width per column.
    Q_INVOKABLE QVariantList columnWidths(const QVariantMap& table) const;
};

}  // namespace quorvel
