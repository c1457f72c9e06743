import QtQuick
import Quorvel

// One image of a sent message as a rounded square: the picture (its full
// data, or its thumbnail when the data is gone), or a gray placeholder when
// there is nothing that decodes.
Item {
    id: root

    // One attachment of a message row: id, type, fileName, ...
    property var attachment: ({})
    property real size: 80

    signal tapped()

    readonly property bool isLoaded: picture.status === Image.Ready

    width: size
    height: size

    Image {
        id: picture
        anchors.fill: parent
        visible: root.isLoaded
        // Asked only when there is something to show.
        source: root.attachment && root.attachment.id && (root.attachment.hasImageData || root.attachment.thumbnailBase64)
                ? AttachmentHelper.imageUrl(root.attachment.id, false, 8 / root.size) : ""
        sourceSize: Qt.size(Math.ceil(root.size * Screen.devicePixelRatio), Math.ceil(root.size * Screen.devicePixelRatio))
        fillMode: Image.PreserveAspectCrop
    }

    Rectangle {
        objectName: "placeholder"
        anchors.fill: parent
        visible: !root.isLoaded
        radius: 8
        color: Theme.withOpacity(Theme.gray, 0.3)

        Symbol {
            anchors.centerIn: parent
            name: "photo"
            size: 20
            color: Theme.gray
        }
    }

    TapHandler {
        onTapped: root.tapped()
    }
}
