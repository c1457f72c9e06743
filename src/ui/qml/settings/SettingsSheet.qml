import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel
import Quorvel.Core

// The settings: services and their keys, the model for new conversations,
// the answer language, how many messages go with each request, custom
// instructions, the look, haptics where the platform has them, and the saved
// history. Every change applies at once and is stored; a value that is
// refused keeps a sentence under its field and is not stored.
Sheet {
    id: root

    // The section "Saved History" is shown when its owner passes the switch in.
    property bool showsSavedHistory: false
    property bool saveHistory: false
    signal saveHistoryToggled(bool on)
    signal deleteSavedHistoryRequested()

    title: "Settings"
    toolbarText: "Done"
    isLarge: true

    readonly property color primaryColor: Theme.primary(isDarkMode)
    readonly property color secondaryColor: Theme.primary(isDarkMode, 0.6)
    readonly property color fieldColor: isDarkMode ? "#2C2C2E" : "#FFFFFF"
    readonly property color groupColor: isDarkMode ? "#1C1C1E" : "#FFFFFF"
    readonly property color errorColor: Theme.red
    // Phones vibrate; computers have nothing to switch.
    readonly property bool hasHaptics: Qt.platform.os === "android" || Qt.platform.os === "ios"

    // --- pieces

    component SectionHeader: Text {
        Layout.fillWidth: true
        Layout.topMargin: 20
        Layout.leftMargin: 4
        color: root.secondaryColor
        font.pixelSize: 13
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    component Note: Text {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: text.length > 0
        wrapMode: Text.Wrap
        color: root.secondaryColor
        font.pixelSize: 12
    }

    component Problem: Text {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: text.length > 0
        wrapMode: Text.Wrap
        color: root.errorColor
        font.pixelSize: 12
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    component Group: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 24
        radius: 10
        color: root.groupColor
        ColumnLayout {
            id: inner
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
        }
    }

    component Field: TextField {
        // Spelled out: an inline component does not wrap a delegate by itself.
        cursorDelegate: Component { BlinkingCursor {} }
        Layout.fillWidth: true
        color: root.primaryColor
        placeholderTextColor: Theme.gray
        selectByMouse: true
        background: Rectangle {
            radius: 6
            color: root.fieldColor
            border.width: parent.activeFocus ? 2 : 1
            border.color: parent.activeFocus ? Theme.accentPrimary : Theme.withOpacity(Theme.gray, 0.4)
        }
    }

    component Label: Text {
        color: root.primaryColor
        font.pixelSize: Theme.bodySize
    }

    component PlainButton: TextButton {
        focusPolicy: Qt.TabFocus
        FocusRing {}
    }

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            objectName: "settingsColumn"
            x: 16
            y: 4
            width: Math.min(flick.width - 32, 640)
            spacing: 6

            // --- services
            SectionHeader { text: "Services" }
            Note {
                objectName: "keyringNote"
                text: ServiceSettings.keyringNote
            }

            Repeater {
                model: ServiceSettings.services
                delegate: ServiceEditor {
                    Layout.fillWidth: true
                    isDarkMode: root.isDarkMode
                }
            }

            PlainButton {
                objectName: "addServiceButton"
                text: addForm.visible ? "Cancel" : "Add Service…"
                onClicked: addForm.visible = !addForm.visible
            }

            Group {
                id: addForm
                objectName: "addServiceForm"
                visible: false
                property string problem: ""
                property string problemField: ""

                // The Add button, and Return in any of the form's fields.
                function add() {
                    const result = ServiceSettings.addService(newName.text, newUrl.text, newProtocol.currentText,
                                                              newNeedsKey.checked, newKey.text)
                    if (result.ok) {
                        problem = ""
                        newName.clear()
                        newUrl.clear()
                        newKey.clear()
                        visible = false
                    } else {
                        problem = result.error
                    }
                }

                Label { text: "New Service"; font.weight: Font.DemiBold }
                Field {
                    id: newName
                    objectName: "newServiceName"
                    placeholderText: "Name (e.g. Ollama)"
                    Accessible.name: "Service Name"
                    onAccepted: addForm.add()
                }
                Field {
                    id: newUrl
                    objectName: "newServiceUrl"
                    placeholderText: "Address (e.g. http://localhost:11434/v1)"
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    Accessible.name: "Service Address"
                    onAccepted: addForm.add()
                }
                RowLayout {
                    // As the service cards label it.
                    Text {
                        Layout.preferredWidth: 64
                        text: "Protocol"
                        color: root.secondaryColor
                        font.pixelSize: 12
                    }
                    ComboBox {
                        id: newProtocol
                        objectName: "newServiceProtocol"
                        Layout.fillWidth: true
                        implicitHeight: 34
                        model: ["auto", "responses", "chat-completions"]
                        Accessible.name: "Protocol"
                    }
                }
                ToggleCheckBox {
                    id: newNeedsKey
                    text: "Needs an API key"
                    checked: true
                }
                Field {
                    id: newKey
                    visible: newNeedsKey.checked
                    placeholderText: "API key"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    Accessible.name: "API Key"
                    onAccepted: addForm.add()
                }
                Problem {
                    objectName: "addServiceProblem"
                    text: addForm.problem
                }
                PlainButton {
                    id: saveServiceButton
                    objectName: "saveServiceButton"
                    text: "Add"
                    onClicked: addForm.add()
                }

            }

            // --- model
            SectionHeader { text: "Model" }
            Group {
                Note { text: "For new conversations." }
                ComboBox {
                    id: modelBox
                    objectName: "modelBox"
                    Layout.fillWidth: true
                    model: ServiceSettings.models
                    textRole: "displayName"
                    valueRole: "id"
                    Accessible.name: "Model"
                    currentIndex: {
                        const list = ServiceSettings.models
                        for (let i = 0; i < list.length; ++i)
                            if (list[i].id === ServiceSettings.currentModelId)
                                return i
                        return -1
                    }
                    onActivated: index => ServiceSettings.currentModelId = ServiceSettings.models[index].id
                }
                // Whether the chosen model reads images, for a model the
                // service's own list does not describe.
                ToggleCheckBox {
                    objectName: "acceptsImagesBox"
                    readonly property var chosen: {
                        const list = ServiceSettings.models
                        for (let i = 0; i < list.length; ++i)
                            if (list[i].id === ServiceSettings.currentModelId)
                                return list[i]
                        return null
                    }
                    visible: chosen !== null && !chosen.isCatalogue
                    text: chosen ? chosen.displayName + " reads images" : ""
                    checked: chosen !== null && chosen.acceptsImages === true
                    onToggled: ServiceSettings.setModelAcceptsImages(ServiceSettings.currentServiceId,
                                                                     chosen.id, checked)
                    palette.windowText: root.primaryColor
                }
            }

            // --- answer language
            SectionHeader { text: "Answer Language" }
            Group {
                ComboBox {
                    id: languageBox
                    objectName: "languageBox"
                    Layout.fillWidth: true
                    editable: true
                    Accessible.name: "Answer Language"
                    model: ["System", "English", "Arabic", "Chinese", "Dutch", "French", "German", "Hindi",
                            "Italian", "Japanese", "Korean", "Polish", "Portuguese", "Russian", "Spanish",
                            "Swedish", "Turkish", "Ukrainian"]
                    Component.onCompleted: {
                        const i = find(SettingsManager.selectedLanguage)
                        if (i >= 0)
                            currentIndex = i
                        else
                            editText = SettingsManager.selectedLanguage
                    }
                    onActivated: SettingsManager.selectedLanguage = currentText
                    onAccepted: {
                        const value = editText.trim()
                        SettingsManager.selectedLanguage = value.length > 0 ? value : "System"
                    }
                }
                Note { text: "“System” answers in English." }
            }

            // --- context
            SectionHeader { text: "Context" }
            Group {
                id: contextGroup
                property string problem: ""
                RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: "Messages in each request, counting the answer"
                        wrapMode: Text.Wrap
                    }
                    SpinBox {
                        id: contextBox
                        objectName: "contextBox"
                        from: 0
                        to: 100000
                        editable: true
                        value: SettingsManager.maxMessages
                        Accessible.name: "Messages in each request, counting the answer"
                        onValueModified: contextGroup.problem = SettingsManager.trySetMaxMessages(value)
                    }
                }
                Problem {
                    objectName: "contextProblem"
                    text: contextGroup.problem
                }
                Note { text: "The answer being written takes one place: 2 sends only your new message, 75 sends it with the 73 before it. Between 2 and 200." }
            }

            // --- custom instructions
            SectionHeader { text: "Custom Instructions" }
            Group {
                ToggleSwitch {
                    id: customSwitch
                    objectName: "customPromptSwitch"
                    text: "Use custom instructions"
                    checked: SettingsManager.isUsingCustomPrompt
                    onToggled: SettingsManager.isUsingCustomPrompt = checked
                    palette.windowText: root.primaryColor
                }
                TextArea {
                    objectName: "customPromptField"
                    cursorDelegate: BlinkingCursor {}
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(customSwitch.checked ? 100 : 44, implicitHeight)
                    enabled: customSwitch.checked
                    wrapMode: TextEdit.Wrap
                    text: SettingsManager.customSystemPrompt
                    color: root.primaryColor
                    placeholderText: "You are a helpful assistant…"
                    placeholderTextColor: Theme.gray
                    Accessible.name: "Custom Instructions"
                    onEditingFinished: SettingsManager.customSystemPrompt = text
                    background: Rectangle {
                        radius: 6
                        color: root.fieldColor
                        border.width: parent.activeFocus ? 2 : 1
                        border.color: parent.activeFocus ? Theme.accentPrimary : Theme.withOpacity(Theme.gray, 0.4)
                    }
                }
                Note {
                    text: "Placeholders: {MODEL_NAME}, {LANGUAGE}, {USER_PREFERENCES}, {CURRENT_DATETIME}, {TIMEZONE}."
                }
            }

            // --- appearance
            SectionHeader { text: "Appearance" }
            Group {
                RowLayout {
                    spacing: 16
                    Repeater {
                        model: [["system", "System"], ["light", "Light"], ["dark", "Dark"]]
                        ChoiceButton {
                            required property var modelData
                            objectName: "appearance-" + modelData[0]
                            text: modelData[1]
                            checked: SettingsManager.appearance === modelData[0]
                            onToggled: if (checked) SettingsManager.appearance = modelData[0]
                            palette.windowText: root.primaryColor
                        }
                    }
                }
            }

            // --- haptics, where there are any
            SectionHeader {
                visible: root.hasHaptics
                text: "Haptic Feedback"
            }
            Group {
                visible: root.hasHaptics
                ToggleSwitch {
                    text: "Vibrate while answers arrive"
                    checked: SettingsManager.hapticFeedbackEnabled
                    onToggled: SettingsManager.hapticFeedbackEnabled = checked
                    palette.windowText: root.primaryColor
                }
            }

            // --- saved history
            SectionHeader {
                visible: root.showsSavedHistory
                text: "Saved History"
            }
            Group {
                visible: root.showsSavedHistory
                ToggleSwitch {
                    objectName: "saveHistorySwitch"
                    text: "Keep conversations on this computer"
                    checked: root.saveHistory
                    // The owner may ask first (turning it off): the switch
                    // shows the setting, not the click, until it is answered.
                    onToggled: {
                        root.saveHistoryToggled(checked)
                        checked = Qt.binding(() => root.saveHistory)
                    }
                    palette.windowText: root.primaryColor
                }
                Note { text: "Stored only on this computer. Turn off to stop saving." }
                PlainButton {
                    objectName: "deleteSavedButton"
                    text: "Delete Saved Conversations…"
                    onClicked: root.deleteSavedHistoryRequested()
                }
            }
        }
    }
}
