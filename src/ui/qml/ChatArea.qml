import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Quorvel
import Quorvel.Core

// The conversation screen: the messages of the current conversation and the
// composer. Reads the controller's published state and calls its operations.
Item {
    id: root

    required property ChatViewModel viewModel
    property bool isDarkMode: false

    readonly property color accent: "#0A84FF"
    readonly property color bubble: isDarkMode ? "#2C2C2E" : "#E9E9EB"
    readonly property color secondaryText: isDarkMode ? "#98989D" : "#6C6C70"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Top bar: the conversation's title and a new-conversation button.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            Label {
                anchors.centerIn: parent
                width: parent.width - 120
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: root.viewModel.currentChatTitle
                font.pixelSize: 17
                font.bold: true
            }
            ToolButton {
                objectName: "newChatButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "\u270E"
                font.pixelSize: 20
                onClicked: root.viewModel.createNewChat("", true)
            }
        }

        ListView {
            id: list
            objectName: "messageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            topMargin: 8
            bottomMargin: 8
            model: MessageListModel {
                controller: root.viewModel
            }
            onCountChanged: Qt.callLater(() => list.positionViewAtEnd())

            delegate: MessageView {
                // The model's roles fill the view's inputs of the same names.
                required role
                required content
                required thoughts
                required hasThoughts
                required isThinking
                required streamError
                required isRequestError
                required generationTimeSeconds
                required contentChunks
                required thinkingChunks
                required webSearchStatus
                required webSearchQuery
                required webSearchReason
                required webSearchSources
                required urlFetches
                required attachments
                required property int index
                required property bool isLast

                width: ListView.view.width
                messageIndex: index
                isLastMessage: isLast
                isLoading: isLast && root.viewModel.isLoading
                isDarkMode: root.isDarkMode
                thinkingSummary: root.viewModel.thinkingSummary
                webSearchSummary: root.viewModel.webSearchSummary
                editRequestedForMessageIndex: root.viewModel.editRequestedForMessageIndex

                onRegenerateRequested: i => root.viewModel.regenerateMessage(i)
                onRegenerateLastRequested: root.viewModel.regenerateLastResponse()
                onEditRequested: (i, text) => root.viewModel.editMessage(i, text)
                onEditRequestHandled: root.viewModel.editRequestedForMessageIndex = undefined
                onImageTapped: id => root.viewModel.openImageViewerForAttachment(id)
            }
        }

        // Attachments waiting to be sent.
        AttachmentPreviewBar {
            objectName: "pendingAttachments"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 6
            visible: count > 0
            readonly property int count: pendingModel.count
            isDarkMode: root.isDarkMode
            model: PendingAttachmentListModel {
                id: pendingModel
                controller: root.viewModel
            }
            onRemoveRequested: id => root.viewModel.removePendingAttachment(id)
        }

        // The composer.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(160, input.implicitHeight + 24)
            color: "transparent"
            RowLayout {
                anchors.fill: parent
                anchors.margins: 8
                anchors.leftMargin: 8
                spacing: 8
                RoundButton {
                    id: addButton
                    objectName: "addButton"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    flat: true
                    contentItem: Symbol {
                        name: "plus"
                        size: 20
                        color: Theme.primary(root.isDarkMode, 0.7)
                    }
                    onClicked: addMenu.popup(addButton, 0, -addMenu.implicitHeight)
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    radius: 20
                    color: root.bubble
                    ScrollView {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        TextArea {
                            id: input
                            objectName: "composerInput"
                            placeholderText: "Message"
                            wrapMode: TextEdit.Wrap
                            font.pixelSize: 16
                            background: null
                            Keys.onReturnPressed: event => {
                                if (event.modifiers & Qt.ShiftModifier) {
                                    event.accepted = false
                                } else {
                                    sendButton.clicked()
                                }
                            }
                        }
                    }
                }
                RoundButton {
                    id: sendButton
                    objectName: "sendButton"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    text: root.viewModel.isLoading ? "\u25A0" : "\u2191"
                    font.pixelSize: 18
                    enabled: root.viewModel.isLoading
                             || ((input.text.trim().length > 0 || pendingModel.count > 0)
                                 && !root.viewModel.isProcessingAttachment)
                    onClicked: {
                        if (root.viewModel.isLoading) {
                            root.viewModel.cancelGeneration()
                        } else {
                            root.viewModel.sendMessage(input.text)
                            input.text = ""
                        }
                    }
                }
            }
        }
    }

    // Attaching: photos and the camera for models that read images, documents always.
    Menu {
        id: addMenu
        MenuItem {
            objectName: "addCamera"
            text: "Camera"
            visible: root.viewModel.currentModelIsMultimodal && CameraAvailability.hasCamera
            height: visible ? implicitHeight : 0
            onTriggered: root.showCamera = true
        }
        MenuItem {
            objectName: "addPhotos"
            text: "Photos"
            visible: root.viewModel.currentModelIsMultimodal
            height: visible ? implicitHeight : 0
            onTriggered: photoPicker.open()
        }
        MenuItem {
            objectName: "addFiles"
            text: "Files"
            onTriggered: documentPicker.open()
        }
    }

    FileDialog {
        id: photoPicker
        title: "Attach photos"
        fileMode: FileDialog.OpenFiles
        nameFilters: ["Images (*.jpg *.jpeg *.png *.heic *.webp *.gif *.bmp)"]
        onAccepted: {
            for (const file of selectedFiles)
                root.viewModel.addImageAttachment(AttachmentHelper.localPath(file))
        }
    }

    DocumentPickerView {
        id: documentPicker
        onDocumentPicked: (path, fileName) => root.viewModel.addDocumentAttachment(path, fileName)
    }

    property bool showCamera: false
    Loader {
        anchors.fill: parent
        z: 90
        active: root.showCamera
        sourceComponent: CameraPickerView {
            onImageCaptured: (path, fileName) => root.viewModel.addImageAttachment(path)
            onDismissed: root.showCamera = false
        }
    }

    // The full-screen image viewer, over everything.
    Loader {
        anchors.fill: parent
        z: 100
        active: root.viewModel.showImageViewer
        sourceComponent: ImageViewerOverlay {
            images: AttachmentHelper.viewerImages(root.viewModel)
            initialIndex: root.viewModel.imageViewerIndex
            onDismissed: root.viewModel.showImageViewer = false
            Component.onCompleted: forceActiveFocus()
        }
    }
}
