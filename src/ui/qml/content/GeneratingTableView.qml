import QtQuick
import Quorvel

// Stands in for a table while the answer is still streaming: tables are laid
// out only once the whole answer has arrived.
Item {
    id: root

    property bool isDarkMode: false

    implicitHeight: 48

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: 8
        border.width: 1
        border.color: Theme.primary(root.isDarkMode, 0.15)
    }

    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Text {
            objectName: "placeholderLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: "Generating table"
            font.pixelSize: Theme.subheadlineSize
            font.weight: Font.Medium
            color: Theme.primary(root.isDarkMode)
        }

        InlineLoadingDotsView {
            anchors.verticalCenter: parent.verticalCenter
            isDarkMode: root.isDarkMode
        }
    }
}
