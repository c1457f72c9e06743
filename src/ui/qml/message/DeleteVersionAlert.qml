import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel

// Deleting a version of a message, asked first as the conversation's own
// delete is: the title "Delete This Version?" and a line saying how many of
// the messages after it go too, with Cancel and a red Delete side by side.
// Escape cancels; a click beside it does nothing.
Popup {
    id: root

    property bool isDarkMode: false
    // How many messages go with the version: it and those after it.
    property int deletionCount: 1
    readonly property int following: Math.max(0, deletionCount - 1)
    readonly property string message: following === 0 ? "This version will be deleted."
                                      : following === 1 ? "This version and the message that follows it will be deleted."
                                      : "This version and the " + following + " messages that follow it will be deleted."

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

    component AlertButton: PressableButton {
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
        Accessible.name: "Delete This Version?"
        Accessible.description: root.message
        spacing: 0
        Text {
            objectName: "alertTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 20
            horizontalAlignment: Text.AlignHCenter
            text: "Delete This Version?"
            color: Theme.primary(root.isDarkMode)
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "alertMessage"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 4
            Layout.bottomMargin: 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            text: root.message
            color: Theme.primary(root.isDarkMode)
            font.pixelSize: Theme.subheadlineSize - 2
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
                objectName: "cancelDeleteVersionButton"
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
                objectName: "confirmDeleteVersionButton"
                text: "Delete"
                pressedColor: Theme.primary(root.isDarkMode, 0.08)
                tint: Theme.red
                onClicked: root.answer(true)
            }
        }
    }
}
