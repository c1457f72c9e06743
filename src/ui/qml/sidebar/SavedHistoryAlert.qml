import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel

// "Delete saved conversations?", drawn as a phone alert like the delete
// confirmation: a red "Delete" beside a second answer ("Keep" when saving is
// being turned off, "Cancel" otherwise). Escape answers neither.
Popup {
    id: root

    property bool isDarkMode: false
    property string otherText: "Cancel"
    property string message: ""

    signal deleteChosen
    signal otherChosen
    // Closed without an answer (Escape, or by its owner).
    signal dismissed

    property bool answered: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 270
    modal: true
    focus: true
    padding: 0
    // Above the settings sheet it is asked from.
    z: 100
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: answered = false
    onClosed: {
        if (!answered)
            dismissed()
    }

    PopupFocus {
        popup: root
    }

    function answer(remove) {
        answered = true
        close()
        if (remove)
            deleteChosen()
        else
            otherChosen()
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
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: clicked()
        FocusRing { inset: 2 }
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        Accessible.name: text
        background: Rectangle {
            color: button.pressed ? Theme.primary(root.isDarkMode, 0.08) : "transparent"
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
        Accessible.name: "Delete saved conversations?"
        spacing: 0
        Text {
            objectName: "alertTitle"
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: root.message.length > 0 ? 4 : 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Delete saved conversations?"
            color: Theme.primary(root.isDarkMode)
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "alertMessage"
            visible: root.message.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            color: Theme.primary(root.isDarkMode)
            font.pixelSize: 13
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
                objectName: "otherButton"
                text: root.otherText
                font.weight: Font.DemiBold
                onClicked: root.answer(false)
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: root.separator
            }
            AlertButton {
                objectName: "deleteSavedConfirmButton"
                text: "Delete"
                tint: Theme.red
                onClicked: root.answer(true)
            }
        }
    }
}
