import QtQuick
import Quorvel

// The attachments waiting to be sent, in a strip that scrolls sideways.
// `model` has the rows of PendingAttachmentListModel: attachmentId, type,
// fileName, state, fileSize. Image thumbnails come from the attachment image
// provider, which serves the controller's pending thumbnails by id.
Flickable {
    id: root

    property alias model: chips.model
    property bool isDarkMode: false

    signal removeRequested(string attachmentId)

    implicitHeight: row.implicitHeight
    contentWidth: row.implicitWidth
    contentHeight: row.implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: row
        spacing: 8

        Repeater {
            id: chips
            delegate: AttachmentPreviewChip {
                required property var model
                attachmentId: model.attachmentId
                type: model.type
                fileName: model.fileName
                processingState: model.state
                fileSize: model.fileSize
                isDarkMode: root.isDarkMode
                onRemoveRequested: root.removeRequested(attachmentId)
            }
        }
    }
}
