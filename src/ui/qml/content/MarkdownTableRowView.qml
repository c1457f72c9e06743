import QtQuick
import Quorvel

// One table row: its cells and the dividers between them all take the height
// of the tallest cell.
Item {
    id: root

    property var cells: []
    property var alignments: []
    property bool isHeader: false
    property bool isDarkMode: false
    property color borderColor: "transparent"
    property color background: "transparent"
    property var columnWidths: []
    property string findQuery

    readonly property real rowHeight: {
        let h = 0;
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i);
            if (item)
                h = Math.max(h, item.cellHeight);
        }
        return h;
    }

    implicitWidth: row.implicitWidth
    implicitHeight: rowHeight
    height: rowHeight

    Row {
        id: row
        spacing: 0

        Repeater {
            id: repeater
            model: root.cells

            delegate: Row {
                id: slot
                required property var modelData
                required property int index
                readonly property real cellHeight: cell.implicitHeight

                MarkdownTableCell {
                    id: cell
                    height: root.rowHeight
                    content: slot.modelData
                    alignment: root.alignments && slot.index < root.alignments.length ? root.alignments[slot.index]
                                                                                      : "leading"
                    isHeader: root.isHeader
                    isDarkMode: root.isDarkMode
                    columnWidth: slot.index < root.columnWidths.length ? root.columnWidths[slot.index] : -1
                    background: root.background
                    findQuery: root.findQuery
                }
                Rectangle {
                    visible: slot.index < root.cells.length - 1
                    width: 1
                    height: root.rowHeight
                    color: root.borderColor
                }
            }
        }
    }
}
