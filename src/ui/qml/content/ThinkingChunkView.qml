import QtQuick
import Quorvel

// One paragraph of the model's reasoning in the thoughts sheet, drawn as the
// Markdown it is written in.
Item {
    id: root

    property string chunkId
    property string content
    property bool isComplete: false
    property bool isDarkMode: false

    implicitHeight: text.implicitHeight + 8

    MarkdownBlock {
        id: text
        width: root.width
        markdown: root.content
        isDarkMode: root.isDarkMode
        isStreaming: !root.isComplete
    }
}
