import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// Editing a sent message in place: Save resends it (everything after it is
// regenerated), Cancel leaves it as it was.
Column {
    id: root

    property alias text: field.text
    property bool isDarkMode: false
    signal save
    signal cancel

    readonly property bool canSave: field.text.trim().length > 0

    spacing: 8

    function focusField() {
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }

    Component.onCompleted: focusField()

    Text {
        text: "Messages below will be deleted and regenerated."
        color: Theme.primary(root.isDarkMode, 0.5)
        font.pixelSize: 12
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
