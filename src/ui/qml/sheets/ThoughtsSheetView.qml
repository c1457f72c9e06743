import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// The model's reasoning in full, paragraph by paragraph.
Sheet {
    id: root

    property string thinkingText
    // [{id, content, isComplete}]
    property var thinkingChunks: []
    property var generationTimeSeconds: undefined

    title: MessageText.thoughtForText(generationTimeSeconds, "Thoughts")

    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32

            Repeater {
                model: root.thinkingChunks
                ThinkingChunkView {
                    required property var modelData
                    width: column.width
                    content: modelData.content
                    isComplete: modelData.isComplete === true
                    isDarkMode: root.isDarkMode
                }
            }

            Loader {
                active: root.thinkingChunks.length === 0
                visible: active
                width: column.width
                sourceComponent: MarkdownBlock {
                    width: column.width
                    markdown: root.thinkingText
                    isDarkMode: root.isDarkMode
                }
            }
        }
    }
}
