import QtQuick
import Quorvel

// One table cell. Its text is message text too (inline Markdown, citations,
// formulas); an empty cell still holds one line.
Item {
    id: root

    property string content
    property string alignment: "leading"
    property bool isHeader: false
    property bool isDarkMode: false
    // Negative: no measured width, the cell takes its natural width.
    property real columnWidth: -1
    property color background: "transparent"
    property string findQuery

    readonly property real verticalPadding: isHeader ? 6 : 5
    readonly property int textAlignment: alignment === "center" ? Qt.AlignHCenter
                                                                : alignment === "trailing" ? Qt.AlignRight : Qt.AlignLeft

    // Without a measured width the cell is as wide as its text on one line,
    // measured the way the table measures its columns; the text view itself
    // has no natural width.
    implicitWidth: columnWidth >= 0 ? columnWidth : Math.min(naturalWidth.advanceWidth + 24, 300)
    implicitHeight: (body.item ? body.item.implicitHeight : 0) + 2 * verticalPadding
    width: implicitWidth

    TextMetrics {
        id: naturalWidth
        font.pixelSize: 16
        font.bold: root.isHeader
        text: root.columnWidth >= 0 ? "" : root.content
    }

    Rectangle {
        anchors.fill: parent
        color: root.background
    }

    // Loaded by address: a cell's text view can itself hold tables, so naming
    // the type here would make the view types depend on each other in a circle.
    Loader {
        id: body
        x: 12
        width: Math.max(0, root.width - 24)
        anchors.verticalCenter: parent.verticalCenter
    }

    Binding {
        target: body.item
        property: "isDarkMode"
        value: root.isDarkMode
        when: body.item !== null
    }
    Binding {
        target: body.item
        property: "findQuery"
        value: root.findQuery
        when: body.item !== null
    }

    // Made with its text and width already set, so the text is segmented and
    // laid out only once.
    Component.onCompleted: body.setSource(Qt.resolvedUrl("LaTeXMarkdownView.qml"), {
                                              width: body.width,
                                              content: root.content.length > 0 ? root.content : " ",
                                              isDarkMode: root.isDarkMode,
                                              maxWidthAlignment: root.textAlignment,
                                              isStrong: root.isHeader,
                                              isStreaming: false
                                          })
}
