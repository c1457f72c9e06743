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

            delegate: Item {
                id: row
                required property int index
                required property string role
                required property string content
                required property string streamError
                required property bool isThinking
                required property bool isLast
                required property string thoughts

                width: ListView.view.width
                height: column.implicitHeight

                Column {
                    id: column
                    width: parent.width
                    spacing: 6

                    // The user's message: a bubble on the right.
                    Rectangle {
                        visible: row.role === "user"
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        width: Math.min(userText.implicitWidth + 28, row.width * 0.78)
                        height: userText.implicitHeight + 20
                        radius: 18
                        color: root.accent
                        Text {
                            id: userText
                            anchors.fill: parent
                            anchors.margins: 10
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            text: row.content
                            color: "white"
                            wrapMode: Text.Wrap
                            font.pixelSize: 16
                        }
                    }

                    // Reasoning in progress: the running summary.
                    Label {
                        visible: row.role === "assistant" && row.isLast && root.viewModel.isLoading
                                 && (row.isThinking || (row.content.length === 0))
                        x: 16
                        width: parent.width - 32
                        wrapMode: Text.Wrap
                        color: root.secondaryText
                        font.italic: true
                        text: root.viewModel.webSearchSummary.length > 0 ? root.viewModel.webSearchSummary
                              : root.viewModel.thinkingSummary.length > 0 ? root.viewModel.thinkingSummary
                              : "Thinking..."
                    }

                    LaTeXMarkdownView {
                        visible: row.role === "assistant" && row.content.length > 0
                        width: parent.width
                        horizontalPadding: 16
                        content: row.role === "assistant" ? row.content : ""
                        isDarkMode: root.isDarkMode
                        isStreaming: row.isLast && root.viewModel.isLoading
                    }

                    // A failed answer: its sentence and a way to try again.
                    RowLayout {
                        visible: row.role === "assistant" && row.streamError.length > 0
                        x: 16
                        width: parent.width - 32
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            color: "#FF453A"
                            text: row.streamError
                        }
                        Button {
                            visible: row.isLast
                            text: "Try again"
                            onClicked: root.viewModel.regenerateLastResponse()
                        }
                    }
                }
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
