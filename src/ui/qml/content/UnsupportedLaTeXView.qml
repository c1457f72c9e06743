import QtQuick

// Stands in for a LaTeX table environment, which the typesetter cannot draw.
Item {
    id: root

    property bool isDarkMode: false

    implicitWidth: label.implicitWidth + 32
    implicitHeight: card.height + 16

    Rectangle {
        id: card
        y: 8
        width: root.width
        height: label.implicitHeight + 24
        radius: 8
        color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.03)
        border.width: 1
        border.color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)

        Text {
            id: label
            x: 16
            y: 12
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "LaTeX table not supported on iOS"
            font.pixelSize: 15
            color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(0, 0, 0, 0.6)
        }
    }
}
