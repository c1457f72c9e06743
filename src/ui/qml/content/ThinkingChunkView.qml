import QtQuick
import Quorvel

// One paragraph of the model's reasoning in the thoughts sheet, as plain text.
Item {
    id: root

    property string chunkId
    property string content
    property bool isComplete: false
    property bool isDarkMode: false

    implicitHeight: label.implicitHeight + 8

    Text {
        id: label
        width: root.width
        text: root.content
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.bodySize
        color: Theme.primary(root.isDarkMode, root.isDarkMode ? 0.9 : 0.8)
    }
}
