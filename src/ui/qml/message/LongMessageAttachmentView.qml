import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// A long user message shown as a compact card: word count and a preview.
PressableButton {
    id: root

    property string content
    property bool isDarkMode: false

    readonly property color foreground: Theme.userMessageForeground(isDarkMode)

    implicitHeight: row.implicitHeight + 28
    background: null

    contentItem: Item {
        Row {
            id: row
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 12

            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "doc.text"
                size: 22
                color: root.foreground
                opacity: 0.85
            }
            Column {
                width: row.width - 22 * 1.15 - 14 * 1.15 - 2 * row.spacing
                spacing: 6
                Row {
                    spacing: 8
                    Text {
                        text: "Long Message"
                        color: root.foreground
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "wordCount"
                        anchors.baseline: parent.children[0].baseline
                        text: MessageText.wordCount(root.content) + " words"
                        color: root.foreground
                        opacity: 0.6
                        font.pixelSize: 12
                    }
                }
                Text {
                    objectName: "preview"
                    width: parent.width
                    text: MessageText.longMessagePreview(root.content)
                    color: root.foreground
                    opacity: 0.85
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font.pixelSize: 14
                }
            }
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                size: 14
                font.weight: Font.DemiBold
                color: root.foreground
                opacity: 0.5
            }
        }
    }
}
