import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel
import Quorvel.Core

// One service in the settings: its name, address, protocol and key, a
// connection test, and its removal. Each field is stored when it is left or
// accepted; a refused value keeps its sentence under the field. The service
// --api-host made for the run says so and can be kept.
Rectangle {
    id: root

    // The service list's roles.
    required property string serviceId
    required property string name
    required property string url
    required property string protocol
    required property string resolvedProtocol
    required property bool needsKey
    required property string keyStatus
    required property string keyNote
    required property bool isCurrent
    required property bool isSaved
    required property bool fromCommandLine
    required property string testState
    required property string testMessage

    property bool isDarkMode: false

    property string nameProblem: ""
    property string urlProblem: ""
    property string keyProblem: ""
    property string removeProblem: ""
    property string keepProblem: ""

    readonly property color primaryColor: Theme.primary(isDarkMode)
    readonly property color secondaryColor: Theme.primary(isDarkMode, 0.6)
    readonly property color fieldColor: isDarkMode ? "#2C2C2E" : "#F2F2F7"

    objectName: "service-" + name
    implicitHeight: body.implicitHeight + 24
    radius: 10
    color: isDarkMode ? "#1C1C1E" : "#FFFFFF"
    border.width: isCurrent ? 2 : 0
    border.color: Theme.accentPrimary
    Accessible.role: Accessible.Grouping
    Accessible.name: name + (isCurrent ? ", current service" : "")

    component Field: TextField {
        // Spelled out: an inline component does not wrap a delegate by itself.
        cursorDelegate: Component { BlinkingCursor {} }
        Layout.fillWidth: true
        color: root.primaryColor
        placeholderTextColor: Theme.gray
        selectByMouse: true
        enabled: root.isSaved
        background: Rectangle {
            radius: 6
            color: root.fieldColor
            border.width: parent.activeFocus ? 2 : 0
            border.color: Theme.accentPrimary
        }
    }

    component Problem: Text {
        Layout.fillWidth: true
        visible: text.length > 0
        wrapMode: Text.Wrap
        color: Theme.red
        font.pixelSize: 12
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    component Caption: Text {
        color: root.secondaryColor
        font.pixelSize: 12
    }

    ColumnLayout {
        id: body
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Field {
                objectName: "serviceName"
                text: root.name
                font.pixelSize: 17
                font.weight: Font.DemiBold
                Accessible.name: "Name"
                onEditingFinished: if (text !== root.name) root.nameProblem = ServiceSettings.setServiceName(root.serviceId, text)
            }
            TextButton {
                objectName: "useServiceButton"
                visible: !root.isCurrent
                text: "Use"
                focusPolicy: Qt.TabFocus
                Accessible.name: "Use " + root.name
                onClicked: ServiceSettings.currentServiceId = root.serviceId
                FocusRing {}
            }
            Text {
                visible: root.isCurrent
                text: "In use"
                color: Theme.accentPrimary
                font.pixelSize: 13
            }
        }
        Problem { text: root.nameProblem }

        RowLayout {
            Layout.fillWidth: true
            visible: root.fromCommandLine
            Caption {
                objectName: "fromCommandLine"
                Layout.fillWidth: true
                text: "From --api-host"
            }
            Button {
                objectName: "keepServiceButton"
                text: "Keep This Service"
                focusPolicy: Qt.TabFocus
                Accessible.name: "Keep " + root.name
                onClicked: root.keepProblem = ServiceSettings.keepService(root.serviceId)
                FocusRing {}
            }
        }
        Problem { text: root.keepProblem }

        RowLayout {
            Layout.fillWidth: true
            Caption {
                Layout.preferredWidth: 64
                text: "URL"
            }
            Field {
                objectName: "serviceUrl"
                text: root.url
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                Accessible.name: "URL"
                onTextEdited: root.urlProblem = ServiceSettings.urlProblem(text)
                onEditingFinished: if (text !== root.url) root.urlProblem = ServiceSettings.setServiceUrl(root.serviceId, text)
            }
        }
        Problem {
            objectName: "urlProblem"
            text: root.urlProblem
        }

        RowLayout {
            Layout.fillWidth: true
            Caption {
                Layout.preferredWidth: 64
                text: "Protocol"
            }
            ComboBox {
                objectName: "serviceProtocol"
                Layout.fillWidth: true
                implicitHeight: 34
                enabled: root.isSaved
                model: ["auto", "responses", "chat-completions"]
                currentIndex: Math.max(0, model.indexOf(root.protocol))
                Accessible.name: "Protocol"
                onActivated: ServiceSettings.setServiceProtocol(root.serviceId, currentText)
            }
        }
        Caption {
            visible: root.protocol === "auto" && root.resolvedProtocol.length > 0
            text: "Speaks " + root.resolvedProtocol
        }

        RowLayout {
            Layout.fillWidth: true
            Caption {
                Layout.preferredWidth: 64
                text: "API Key"
            }
            Field {
                id: keyField
                objectName: "serviceKey"
                visible: root.needsKey
                echoMode: TextInput.Password
                enabled: true
                placeholderText: root.keyStatus === "none" ? "Paste the key" : "Stored; paste a new one to replace it"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                Accessible.name: "API Key for " + root.name
                onAccepted: saveKey.clicked()
            }
            TextButton {
                id: saveKey
                visible: root.needsKey
                text: "Save"
                implicitHeight: 34
                enabled: keyField.text.trim().length > 0
                focusPolicy: Qt.TabFocus
                Accessible.name: "Save Key"
                onClicked: {
                    root.keyProblem = ServiceSettings.setServiceKey(root.serviceId, keyField.text)
                    if (root.keyProblem.length === 0)
                        keyField.clear()
                }
                FocusRing {}
            }
            Text {
                Layout.fillWidth: true
                visible: !root.needsKey
                text: "None needed"
                color: root.secondaryColor
                font.pixelSize: 13
            }
        }
        ToggleCheckBox {
            objectName: "needsKeyBox"
            text: "Needs an API key"
            enabled: root.isSaved
            checked: root.needsKey
            topPadding: 0
            bottomPadding: 0
            onToggled: root.keyProblem = ServiceSettings.setServiceNeedsKey(root.serviceId, checked)
            palette.windowText: root.primaryColor
        }
        Problem { text: root.keyProblem }
        Caption {
            objectName: "keyNote"
            Layout.fillWidth: true
            visible: root.needsKey && text.length > 0
            wrapMode: Text.Wrap
            text: root.keyNote
        }

        RowLayout {
            Layout.fillWidth: true
            TextButton {
                objectName: "testConnectionButton"
                text: root.testState === "testing" ? "Testing…" : "Test connection"
                enabled: root.testState !== "testing"
                focusPolicy: Qt.TabFocus
                onClicked: ServiceSettings.testConnection(root.serviceId)
                FocusRing {}
            }
            Item { Layout.fillWidth: true }
            TextButton {
                objectName: "removeServiceButton"
                visible: root.isSaved
                text: "Remove"
                focusPolicy: Qt.TabFocus
                Accessible.name: "Remove " + root.name
                onClicked: root.removeProblem = ServiceSettings.removeService(root.serviceId)
                FocusRing {}
            }
        }
        Text {
            objectName: "testMessage"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            text: root.testMessage
            color: root.testState === "failed" ? Theme.red : root.secondaryColor
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Problem { text: root.removeProblem }
    }
}
