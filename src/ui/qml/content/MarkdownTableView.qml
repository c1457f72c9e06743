import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// A pipe table with measured column widths, its cells drawn as message text.
// A table wider than the view scrolls sideways instead of being squeezed.
Item {
    id: root

    // {headers: [...], alignments: ["leading"|"center"|"trailing"...], rows: [[...]]}
    property var table: ({ headers: [], alignments: [], rows: [] })
    property bool isDarkMode: false
    property string findQuery
    // Measured once, when the view is made.
    property var columnWidths: TableMetrics.columnWidths(table)

    readonly property color borderColor: isDarkMode ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(0, 0, 0, 0.2)
    readonly property var headers: table && table.headers ? table.headers : []
    readonly property var bodyRows: table && table.rows ? table.rows : []
    readonly property bool scrolls: container.width > width
    readonly property real tableWidth: {
        let w = 0;
        for (let i = 0; i < columnWidths.length; ++i)
            w += columnWidths[i];
        return w + Math.max(0, columnWidths.length - 1);
    }

    implicitWidth: container.width
    implicitHeight: scroller.height + 16

    Flickable {
        id: scroller
        objectName: "tableScroller"
        y: 8
        width: root.width
        height: container.height + (root.scrolls ? indicator.height + 4 : 0)
        contentWidth: container.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: root.scrolls
        clip: root.scrolls

        ScrollBar.horizontal: ScrollBar {
            id: indicator
            policy: root.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Item {
            id: container
            width: root.tableWidth
            height: rows.height

            Column {
                id: rows
                width: root.tableWidth

                MarkdownTableRowView {
                    visible: root.headers.length > 0
                    width: root.tableWidth
                    cells: root.headers
                    alignments: root.table.alignments
                    isHeader: true
                    isDarkMode: root.isDarkMode
                    borderColor: root.borderColor
                    background: "transparent"
                    columnWidths: root.columnWidths
                    findQuery: root.findQuery
                }
                Rectangle {
                    visible: root.headers.length > 0
                    width: root.tableWidth
                    height: 1
                    color: root.borderColor
                }
                Repeater {
                    model: root.bodyRows
                    delegate: Column {
                        required property var modelData
                        required property int index
                        width: root.tableWidth

                        MarkdownTableRowView {
                            width: root.tableWidth
                            cells: modelData
                            alignments: root.table.alignments
                            isHeader: false
                            isDarkMode: root.isDarkMode
                            borderColor: root.borderColor
                            background: "transparent"
                            columnWidths: root.columnWidths
                            findQuery: root.findQuery
                        }
                        Rectangle {
                            visible: index < root.bodyRows.length - 1
                            width: root.tableWidth
                            height: 1
                            color: root.borderColor
                        }
                    }
                }
            }

            Rectangle {
                anchors.fill: parent
                color: "transparent"
                radius: 8
                border.width: 1
                border.color: root.borderColor
            }
        }
    }
}
