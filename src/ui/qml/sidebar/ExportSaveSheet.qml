import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel

// Where an export is saved, when the desktop has no save dialog to give: the
// file's name in a field as wide as the sheet, the folder below it, Cancel
// and "Save". Return saves from either field, Escape cancels. Opened on a
// suggested file (openOn); `saved` gives the file chosen.
Popup {
    id: root

    property bool isDarkMode: false
    property string title
    // The suffix a name typed without it gets ("md", "json").
    property string suffix
    readonly property url target: DesktopDialogs.saveTarget(folderField.text, nameField.text, suffix)
    readonly property bool canSave: String(target).length > 0

    signal saved(url file)

    function openOn(suggested) {
        nameField.text = DesktopDialogs.fileNameOf(suggested)
        folderField.text = DesktopDialogs.folderOf(suggested)
        open()
    }

    function save() {
        if (!canSave)
            return
        const file = target
        close()
        saved(file)
    }

    readonly property color primaryColor: Theme.primary(isDarkMode)
    readonly property color fieldColor: isDarkMode ? "#1C1C1E" : "#FFFFFF"
    readonly property color separator: isDarkMode ? "#48484A" : "#C6C6C8"

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 32, 480) : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    PopupFocus {
        popup: root
        initialItem: nameField
    }
    // The name without its suffix is selected, ready to be typed over.
    onOpened: {
        const dot = nameField.text.lastIndexOf(".")
        nameField.select(0, dot > 0 ? dot : nameField.text.length)
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.2)
    }

    background: Rectangle {
        radius: 14
        color: root.isDarkMode ? "#2C2C2E" : "#F2F2F2"
    }

    component Label: Text {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        color: root.primaryColor
        font.pixelSize: Theme.subheadlineSize
    }

    component Field: TextField {
        // Spelled out: an inline component does not wrap a delegate by itself.
        cursorDelegate: Component { BlinkingCursor {} }
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        color: root.primaryColor
        selectionColor: root.isDarkMode ? Qt.rgba(0.04, 0.52, 1, 0.45) : Qt.rgba(0, 0.48, 1, 0.3)
        selectedTextColor: color
        placeholderTextColor: Theme.gray
        selectByMouse: true
        font.pixelSize: Theme.bodySize
        onAccepted: root.save()
        background: Rectangle {
            implicitHeight: 36
            radius: 6
            color: root.fieldColor
            border.width: parent.activeFocus ? 2 : 1
            border.color: parent.activeFocus ? Theme.accentPrimary : Theme.withOpacity(Theme.gray, 0.4)
        }
    }

    component SheetButton: PressableButton {
        id: button
        property color tint: Theme.blue
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: clicked()
        FocusRing { inset: 2 }
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        background: Rectangle {
            color: button.pressed ? Theme.primary(root.isDarkMode, 0.08) : "transparent"
        }
        contentItem: Text {
            text: button.text
            color: button.enabled ? button.tint : Theme.gray
            font.pixelSize: Theme.bodySize
            font.weight: button.font.weight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    contentItem: ColumnLayout {
        Accessible.role: Accessible.Dialog
        Accessible.name: root.title
        spacing: 0
        Text {
            objectName: "saveSheetTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 20
            Layout.bottomMargin: 12
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: root.title
            color: root.primaryColor
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
        }
        Label {
            text: "Name"
        }
        Field {
            id: nameField
            objectName: "saveNameField"
            Layout.topMargin: 4
            Accessible.name: "Name"
        }
        Label {
            Layout.topMargin: 12
            text: "Folder"
        }
        Field {
            id: folderField
            objectName: "saveFolderField"
            Layout.topMargin: 4
            Layout.bottomMargin: 20
            Accessible.name: "Folder"
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: root.separator
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            SheetButton {
                objectName: "cancelSaveButton"
                text: "Cancel"
                onClicked: root.close()
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: root.separator
            }
            SheetButton {
                objectName: "saveButton"
                text: "Save"
                font.weight: Font.DemiBold
                enabled: root.canSave
                onClicked: root.save()
            }
        }
    }
}
