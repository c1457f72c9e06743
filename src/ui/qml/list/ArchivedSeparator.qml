import QtQuick
import Quorvel

// The line above the first message that is still sent to the model; the
// ones above it are outside the prompt window.
Item {
    implicitHeight: label.implicitHeight + 32

    Row {
        x: 24
        width: parent.width - 48
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: (parent.width - label.implicitWidth - 16) / 2
            height: 1
            color: Theme.gray
        }
        Text {
            id: label
            text: "archived"
            color: Theme.gray
            font.pixelSize: 12
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: (parent.width - label.implicitWidth - 16) / 2
            height: 1
            color: Theme.gray
        }
    }
}
