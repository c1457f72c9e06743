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
                    isDarkMode: root.isDarkMode
                }
            }

            Text {
                visible: root.thinkingChunks.length === 0
                width: column.width
                text: root.thinkingText
                wrapMode: Text.Wrap
                color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.9) : Qt.rgba(0, 0, 0, 0.8)
                font.pixelSize: Theme.bodySize
            }
        }
    }
}
