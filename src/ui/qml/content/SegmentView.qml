import QtQuick
import Quorvel

// One segment of a message: Markdown, a formula or a table.
Item {
    id: root

    property string segmentId
    property string kind: "markdown"
    property string text
    property bool isDisplay: false
    property var table
    property bool isDarkMode: false
    property bool isStreaming: false
    property int alignment: Qt.AlignLeft

    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: root.width
        sourceComponent: root.kind === "latex" ? latexComponent : root.kind === "table" ? tableComponent
                                                                                          : markdownComponent
    }

    Component {
        id: markdownComponent
        MarkdownBlock {
            markdown: root.text
            isDarkMode: root.isDarkMode
            isStreaming: root.isStreaming
            rewritesCitations: !root.isStreaming
            horizontalAlignment: root.alignment & Qt.AlignHorizontal_Mask
        }
    }

    Component {
        id: latexComponent
        LaTeXView {
            latex: root.text
            isDisplay: root.isDisplay
            isDarkMode: root.isDarkMode
        }
    }

    Component {
        id: tableComponent
        MarkdownTableView {
            table: root.table
            isDarkMode: root.isDarkMode
        }
    }
}
