import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// Editing a sent message in place: Save sends it as a new version of the
// message (the current one stays, with everything after it), Cancel leaves
// it as it was. The message's attachments go with the edit unless removed.
Column {
    id: root

    property alias text: field.text
    property bool isDarkMode: false
    // The attachments the edit keeps (the message list's maps).
    property var attachments: []
    signal save
    signal cancel
    signal removeAttachment(string attachmentId)

    readonly property bool canSave: field.text.trim().length > 0 || attachments.length > 0

    spacing: 8

    function focusField() {
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }

    Component.onCompleted: focusField()

    Text {
        objectName: "editNote"
        width: root.width
        wrapMode: Text.Wrap
        text: "Your edit starts a new version; the current one is kept."
        color: Theme.primary(root.isDarkMode, 0.5)
        font.pixelSize: 12
    }

    Flow {
        objectName: "editAttachments"
        visible: root.attachments.length > 0
        width: root.width
        spacing: 6
        Repeater {
            model: root.attachments
            Row {
                id: chip
                required property var modelData
                spacing: 2
                AttachmentChip {
                    anchors.verticalCenter: parent.verticalCenter
                    attachment: chip.modelData
                    isDarkMode: root.isDarkMode
                    maximumWidth: Math.max(80, root.width - 40)
                }
                PressableButton {
                    id: removeChip
                    objectName: "removeEditAttachmentButton"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 24
                    implicitHeight: 24
                    focusPolicy: Qt.TabFocus
                    Accessible.name: "Remove " + chip.modelData.fileName
                    Keys.onReturnPressed: clicked()
                    onClicked: root.removeAttachment(chip.modelData.id)
                    FocusRing {}
                    contentItem: Symbol {
                        name: "xmark.circle.fill"
                        size: 16
                        color: Theme.secondary(root.isDarkMode)
                    }
                }
            }
        }
    }

    FontMetrics {
        id: lineMetrics
        font: field.font
    }

    ScrollView {
        width: root.width
        // One to four lines, then it scrolls.
        height: Math.min(field.implicitHeight, lineMetrics.lineSpacing * 4 + field.topPadding + field.bottomPadding)
        TextArea {
            id: field
            objectName: "editField"
            cursorDelegate: BlinkingCursor {}
            placeholderText: "Edit message..."
            placeholderTextColor: Theme.primary(root.isDarkMode, 0.35)
            wrapMode: TextEdit.Wrap
            color: Theme.primary(root.isDarkMode)
            font.pixelSize: Theme.bodySize
            background: null
            padding: 6
            // Tab goes on to Cancel and Save; no key types a tab (one
            // pasted in stays).
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Tab) {
                    cancelButton.forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                } else if (event.text === "\t" && event.key !== Qt.Key_Backtab) {
                    event.accepted = true
                }
            }
            Keys.onEscapePressed: root.cancel()
            Keys.onReturnPressed: event => {
                if (event.modifiers & Qt.ShiftModifier) {
                    event.accepted = false
                } else if (root.canSave) {
                    root.save()
                }
            }
        }
    }

    Row {
        spacing: 8
        PressableButton {
            id: cancelButton
            objectName: "cancelEditButton"
            text: "Cancel"
            focusPolicy: Qt.TabFocus
            FocusRing {}
            implicitWidth: cancelText.implicitWidth + 24
            implicitHeight: cancelText.implicitHeight + 12
            onClicked: root.cancel()
            background: Rectangle {
                radius: 6
                color: Theme.primary(root.isDarkMode, 0.1)
            }
            contentItem: Text {
                id: cancelText
                text: "Cancel"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.primary(root.isDarkMode, 0.5)
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
        PressableButton {
            objectName: "saveEditButton"
            text: "Save"
            focusPolicy: Qt.TabFocus
            FocusRing {}
            implicitWidth: saveText.implicitWidth + 24
            implicitHeight: saveText.implicitHeight + 12
            onClicked: if (root.canSave) root.save()
            background: Rectangle {
                radius: 6
                color: Theme.accentPrimary
            }
            contentItem: Text {
                id: saveText
                text: "Save"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: "white"
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }
}
