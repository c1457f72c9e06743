import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel
import Quorvel.Core

// The root view: the chat area and, when no key is stored, the key prompt.
Item {
    id: root

    RootController {
        id: controller
    }

    Component.onCompleted: controller.runStartup()

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Quorvel"
            font.pixelSize: 28
            font.bold: true
        }
        Label {
            objectName: "modelLabel"
            Layout.alignment: Qt.AlignHCenter
            text: AppConfig.currentModelId
            opacity: 0.7
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppConfig.availableModelList.map(m => m.displayName).join(" · ")
            opacity: 0.5
            font.pixelSize: 12
        }
    }

    Dialog {
        id: keyPrompt
        objectName: "apiKeyPrompt"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 320)
        modal: true
        title: "API Key Required"
        visible: controller.showAPIKeyPrompt
        closePolicy: Popup.NoAutoClose
        onClosed: controller.showAPIKeyPrompt = false

        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Enter your API key to start chatting."
            }
            TextField {
                id: keyField
                objectName: "apiKeyField"
                Layout.fillWidth: true
                placeholderText: "Paste your API key"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                text: controller.apiKeyInput
                onTextEdited: controller.apiKeyInput = text
            }
        }

        footer: DialogButtonBox {
            Button {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "saveKeyButton"
                text: "Save"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            onAccepted: controller.saveApiKey()
        }
    }
}
