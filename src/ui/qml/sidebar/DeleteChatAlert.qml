import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel

// The delete confirmation, drawn as a phone alert: the title "Delete Chat"
// and no message, with Cancel and a red Delete side by side. Escape cancels;
// a click beside it does nothing.
Popup {
    id: root

    property bool isDarkMode: false

    signal confirmed
    signal cancelled

    // Closing by Escape (or by the owner) without an answer is a cancel.
    property bool answered: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 270
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: answered = false

    PopupFocus {
        popup: root
    }
    onClosed: {
        if (!answered)
            cancelled()
    }

    function answer(confirm) {
        answered = true
        close()
        if (confirm)
            confirmed()
        else
            cancelled()
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.2)
    }

    background: Rectangle {
        radius: 14
        color: root.isDarkMode ? "#2C2C2E" : "#F2F2F2"
    }

    readonly property color separator: root.isDarkMode ? "#48484A" : "#C6C6C8"

    component AlertButton: AbstractButton {
        id: button
        property color tint: Theme.blue
        property color pressedColor
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: clicked()
        FocusRing { inset: 2 }
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        background: Rectangle {
            color: button.pressed ? button.pressedColor : "transparent"
        }
        contentItem: Text {
            text: button.text
            color: button.tint
            font.pixelSize: Theme.bodySize
            font.weight: button.font.weight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    contentItem: ColumnLayout {
        Accessible.role: Accessible.Dialog
        Accessible.name: "Delete Chat"
        spacing: 0
        Text {
            objectName: "alertTitle"
            Layout.fillWidth: true
            Layout.margins: 20
            horizontalAlignment: Text.AlignHCenter
            text: "Delete Chat"
            color: Theme.primary(root.isDarkMode)
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: root.separator
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            AlertButton {
                objectName: "cancelDeleteButton"
                text: "Cancel"
                pressedColor: Theme.primary(root.isDarkMode, 0.08)
                font.weight: Font.DemiBold
                onClicked: root.answer(false)
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: root.separator
            }
            AlertButton {
                objectName: "confirmDeleteButton"
                text: "Delete"
                pressedColor: Theme.primary(root.isDarkMode, 0.08)
                tint: Theme.red
                onClicked: root.answer(true)
            }
        }
    }
}
