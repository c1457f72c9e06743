import QtQuick
import Quorvel

// One piece of a message: Markdown with its inline formulas (and its code
// blocks drawn apart), a display formula or a table.
Item {
    id: root

    property string segmentId
    property string kind: "markdown"
    property string text
    // Markdown: the inline formulas its placeholder characters stand for.
    property var formulas: []
    property bool isDisplay: false
    property var table
    property bool isDarkMode: false
    property bool isStreaming: false
    property int alignment: Qt.AlignLeft
    property bool isStrong: false
    property string findQuery

    // Markdown has no natural width worth its cost: a TextEdit asked for one
    // lays its whole document out a second time, unwrapped, after every change.
    implicitWidth: loader.item && root.kind !== "markdown" ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    // Each view takes the width itself, so Markdown is built at its final
    // width; a loader given a width would read its item's implicit width.
    Loader {
        id: loader
        sourceComponent: root.kind === "latex" ? latexComponent : root.kind === "table" ? tableComponent
                                                                                          : markdownComponent
    }

    Component {
        id: markdownComponent
        MarkdownView {
            width: root.width
            markdown: root.text
            formulas: root.formulas
            isDarkMode: root.isDarkMode
            isStreaming: root.isStreaming
            rewritesCitations: !root.isStreaming
            isStrong: root.isStrong
            horizontalAlignment: root.alignment & Qt.AlignHorizontal_Mask
            findQuery: root.findQuery
        }
    }

    Component {
        id: latexComponent
        LaTeXView {
            width: root.width
            latex: root.text
            isDisplay: root.isDisplay
            isDarkMode: root.isDarkMode
        }
    }

    Component {
        id: tableComponent
        MarkdownTableView {
            width: root.width
            table: root.table
            isDarkMode: root.isDarkMode
            findQuery: root.findQuery
        }
    }
}
