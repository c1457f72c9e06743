import QtQuick
import Quorvel

// The user's own message as Markdown: the text as written, with no citation
// rewriting and no segmenting (so no formulas or application tables), not
// selectable. Our document ends without a trailing block margin, so nothing
// below has to be pulled up to meet it.
Item {
    id: root

    property string content
    property bool isDarkMode: false
    property real horizontalPadding: 0
    property string findQuery

    implicitHeight: block.implicitHeight

    MarkdownView {
        id: block
        objectName: "markdown"
        x: root.horizontalPadding
        width: Math.max(0, root.width - 2 * root.horizontalPadding)
        markdown: root.content
        isDarkMode: root.isDarkMode
        isStreaming: false
        rewritesCitations: false
        selectByMouse: false
        findQuery: root.findQuery
    }
}
