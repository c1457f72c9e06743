import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel
import Quorvel.Core

// The root view: the chat screen and, when no key is stored, the key prompt.
FocusScope {
    id: root

    RootController {
        id: controller
    }

    property bool isDarkMode: false

    Component.onCompleted: {
        controller.createViewModel()
        controller.runStartup()
    }

    Loader {
        anchors.fill: parent
        focus: true
        // Nothing behind the key prompt takes a key, a click or a send: a
        // key typed there must never become a message.
        enabled: !keyPrompt.visible
        active: controller.viewModel !== null
        sourceComponent: ChatContainer {
            objectName: "chatContainer"
            viewModel: controller.viewModel
            isDarkMode: root.isDarkMode
        }
    }

    // The key prompt, drawn as a phone alert: title, message, one field,
    // Cancel and Save side by side.
    Popup {
        id: keyPrompt
        objectName: "apiKeyPrompt"
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 300)
        modal: true
        focus: true
        padding: 0
        visible: controller.showAPIKeyPrompt
        // Escape cancels, like the Cancel button; a click beside it does nothing.
        closePolicy: Popup.CloseOnEscape
        // Why Save did not close the prompt: an empty key is never saved.
        property string problem: ""
        onAboutToShow: problem = ""
        function save() {
            if (keyField.text.trim().length === 0) {
                problem = "Enter your API key."
                keyField.forceActiveFocus()
                return
            }
            controller.saveApiKey()
            close()
        }
        onClosed: {
            controller.showAPIKeyPrompt = false
            if (controller.viewModel)
                controller.viewModel.shouldFocusInput = true
        }

        PopupFocus {
            popup: keyPrompt
            initialItem: keyField
        }

        background: Rectangle {
            radius: 14
            color: root.palette.base
        }

        contentItem: ColumnLayout {
            Accessible.role: Accessible.Dialog
            Accessible.name: "API Key Required"
            spacing: 0
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 6
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "API Key Required"
                    font.pixelSize: 17
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Enter your API key to start chatting."
                    font.pixelSize: 13
                }
                TextField {
                    id: keyField
                    objectName: "apiKeyField"
                    cursorDelegate: BlinkingCursor {}
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    placeholderText: "Paste your API key"
                    Accessible.name: "API Key"
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    text: controller.apiKeyInput
                    onTextEdited: {
                        controller.apiKeyInput = text
                        keyPrompt.problem = ""
                    }
                    onAccepted: keyPrompt.save()
                }
                Label {
                    objectName: "apiKeyProblem"
                    Layout.fillWidth: true
                    visible: keyPrompt.problem.length > 0
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: keyPrompt.problem
                    color: Theme.red
                    font.pixelSize: 13
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: root.palette.mid; opacity: 0.4 }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                TextButton {
                    Layout.fillWidth: true
                    flat: true
                    text: "Cancel"
                    onClicked: keyPrompt.close()
                }
                Rectangle { width: 1; Layout.fillHeight: true; color: root.palette.mid; opacity: 0.4 }
                TextButton {
                    id: saveButton
                    objectName: "saveKeyButton"
                    Layout.fillWidth: true
                    flat: true
                    font.bold: true
                    text: "Save"
                    onClicked: keyPrompt.save()
                }
            }
        }
    }
}
