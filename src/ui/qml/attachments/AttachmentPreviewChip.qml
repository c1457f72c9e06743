import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// One attachment waiting to be sent: its picture or kind, its name and how
// far it has got, with a remove button over the top trailing corner.
Item {
    id: root

    property string attachmentId
    // "image" or "document".
    property string type: "document"
    property string fileName
    // "pending", "processing", "completed" or "failed".
    property string processingState: "pending"
    property real fileSize: 0
    property bool isDarkMode: false

    signal removeRequested()

    readonly property string iconName: AttachmentHelper.iconName(fileName)
    readonly property string formattedFileSize: AttachmentHelper.formattedFileSize(fileSize)
    readonly property bool showsThumbnail: thumbnail.status === Image.Ready

    // The card, then 6 more at the top and trailing side for the button.
    implicitWidth: card.width + 6
    implicitHeight: card.height + 6

    Rectangle {
        id: card
        y: 6
        width: Math.min(content.implicitWidth + 12, 200)
        height: content.implicitHeight + 12
        radius: 10
        color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.05)

        Row {
            id: content
            x: 6
            y: 6
            spacing: 8

            Item {
                id: preview
                objectName: "preview"
                width: 60
                height: 60
                anchors.verticalCenter: parent.verticalCenter

                // The pending list gets its thumbnail when preparation
                // completes; asking earlier would only fail.
                Image {
                    id: thumbnail
                    anchors.fill: parent
                    visible: root.showsThumbnail
                    source: root.type === "image" && root.processingState === "completed"
                            ? AttachmentHelper.imageUrl(root.attachmentId, true, 6 / 60) : ""
                    sourceSize: Qt.size(Math.ceil(60 * Screen.devicePixelRatio), Math.ceil(60 * Screen.devicePixelRatio))
                    fillMode: Image.PreserveAspectCrop
                }

                Rectangle {
                    anchors.fill: parent
                    visible: !root.showsThumbnail
                    radius: 6
                    color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)

                    Symbol {
                        objectName: "kindSymbol"
                        anchors.centerIn: parent
                        name: root.iconName
                        size: 22
                        color: Theme.secondary(root.isDarkMode)
                    }
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                // What the 200 limit leaves for the texts.
                width: Math.min(Math.max(nameText.implicitWidth, status.implicitWidth), 200 - 12 - 60 - 8)

                Text {
                    id: nameText
                    objectName: "fileName"
                    width: parent.width
                    text: root.fileName
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: root.isDarkMode ? "white" : "black"
                }

                Item {
                    id: status
                    implicitWidth: statusRow.implicitWidth
                    implicitHeight: statusRow.implicitHeight
                    width: parent.width
                    height: implicitHeight

                    Row {
                        id: statusRow
                        spacing: 4

                        Item {
                            visible: root.processingState === "processing"
                            width: 12
                            height: 12
                            anchors.verticalCenter: parent.verticalCenter
                            BusyIndicator {
                                anchors.fill: parent
                                padding: 0
                                running: parent.visible
                            }
                        }
                        Symbol {
                            visible: root.processingState === "failed"
                            name: "exclamationmark.triangle.fill"
                            size: 10
                            color: Theme.red
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            objectName: "statusText"
                            text: root.processingState === "processing" ? "Processing..."
                                : root.processingState === "failed" ? "Failed"
                                : root.formattedFileSize
                            font.pixelSize: 10
                            color: root.processingState === "failed" ? Theme.red : Theme.secondary(root.isDarkMode)
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
    }

    Symbol {
        id: removeButton
        objectName: "removeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        name: "xmark.circle.fill"
        size: 16
        color: Theme.secondary(root.isDarkMode)
        Accessible.ignored: false
        Accessible.role: Accessible.Button
        Accessible.name: "Remove"
        Accessible.onPressAction: root.removeRequested()

        // Wider than the glyph: a fingertip is.
        MouseArea {
            anchors.fill: parent
            anchors.margins: -8
            onClicked: root.removeRequested()
        }
    }
}
