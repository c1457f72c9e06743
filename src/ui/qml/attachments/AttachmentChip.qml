import QtQuick
import Quorvel

// A document of a sent message: its kind and name on a small rounded card.
// Not tappable.
Rectangle {
    id: root

    // One attachment of a message row: id, type, fileName, ...
    property var attachment: ({})
    property bool isDarkMode: false
    // The name is cut short rather than widen the chip beyond this.
    property real maximumWidth: 10000

    readonly property string fileName: attachment && attachment.fileName ? attachment.fileName : ""
    readonly property string iconName: AttachmentHelper.iconName(fileName)

    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 10
    width: Math.min(implicitWidth, maximumWidth)
    height: implicitHeight
    radius: 8
    color: isDarkMode ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)

    Row {
        id: content
        x: 8
        y: 5
        spacing: 6

        Symbol {
            id: kindSymbol
            objectName: "kindSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            size: 14
            color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(0, 0, 0, 0.6)
        }
        Text {
            objectName: "fileName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.maximumWidth - 16 - 6 - kindSymbol.width)
            text: root.fileName
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.8) : Qt.rgba(0, 0, 0, 0.7)
        }
    }
}
