import QtQuick
import Quorvel

// The attachments of a sent user message, above its bubble: the images as
// rows of three thumbnails aligned to the trailing edge, then one chip per
// document. A tap on an image is reported; the screen opens the viewer.
Column {
    id: root

    // The message row's attachments: {id, type, fileName, hasImageData, ...}.
    property var attachments: []
    property bool isDarkMode: false
    // Document chips cut their names short rather than grow beyond this.
    property real maximumWidth: 10000

    signal imageTapped(string attachmentId)

    readonly property var imageAttachments: (attachments || []).filter(a => a.type === "image")
    readonly property var documentAttachments: (attachments || []).filter(a => a.type === "document")
    readonly property var imageRows: {
        const rows = []
        for (let i = 0; i < imageAttachments.length; i += 3)
            rows.push(imageAttachments.slice(i, i + 3))
        return rows
    }

    spacing: 8

    Column {
        id: grid
        objectName: "imageGrid"
        visible: root.imageAttachments.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4

        Repeater {
            model: root.imageRows
            delegate: Row {
                required property var modelData
                objectName: "imageRow"
                anchors.right: parent.right
                spacing: 4

                Repeater {
                    model: modelData
                    delegate: ImageThumbnail {
                        required property var modelData
                        attachment: modelData
                        size: 80
                        onTapped: root.imageTapped(attachment.id)
                    }
                }
            }
        }
    }

    Repeater {
        model: root.documentAttachments
        delegate: AttachmentChip {
            required property var modelData
            anchors.horizontalCenter: parent.horizontalCenter
            attachment: modelData
            isDarkMode: root.isDarkMode
            maximumWidth: root.maximumWidth
        }
    }
}
