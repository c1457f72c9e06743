import QtQuick
import QtQuick.Controls.Basic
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

        // The composer.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(160, input.implicitHeight + 24)
            color: "transparent"
            RowLayout {
                anchors.fill: parent
                anchors.margins: 8
                anchors.leftMargin: 12
                spacing: 8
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
                    enabled: root.viewModel.isLoading || input.text.trim().length > 0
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
}
