import QtQuick
import Quorvel

// What an empty conversation shows.
Item {
    implicitHeight: title.implicitHeight + 24 + 4

    Text {
        id: title
        objectName: "welcomeTitle"
        y: 24
        x: 32
        width: parent.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "Start a conversation"
        color: Theme.gray
        font.pixelSize: 28
        font.weight: Font.DemiBold
    }
}
