import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel

// One conversation in the sidebar: its title (a blue dot marks a
// conversation without messages) and how long ago it was last written in; the
// selected row offers rename and delete. While `isEditing` the title is a
// field with commit and cancel buttons instead. A right click, a long press
// or the Menu key asks for the row's menu.
PressableButton {
    id: root

    property string title
    property bool hasMessages: false
    property bool isSelected: false
    property bool isEditing: false
    property string editingTitle
    property string timeString
    property bool showEditDelete: false
    property bool isDarkMode: false
    // An answer is arriving in this conversation (it may not be on screen).
    property bool isAnswering: false

    // The pencil (start a rename, or commit one), the field's Enter and the
    // checkmark all report `editTapped`; the cross and Escape `cancelTapped`.
    signal editTapped
    signal cancelTapped
    signal deleteTapped
    signal editingTitleEdited(string text)
    // Where the menu opens, in the row's coordinates.
    signal menuRequested(real x, real y)

    readonly property color primaryColor: Theme.primary(isDarkMode)
    // The platform's secondary system background.
    readonly property color rowColor: isDarkMode ? "#1C1C1E" : "#F2F2F7"

    // Clicking a row leaves the keyboard focus where it is (the message
    // field); Tab reaches it, and Return or Space opens it.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onPressed: event => {
        if (!root.isEditing
                && (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)))) {
            root.menuRequested(16, root.height / 2)
            event.accepted = true
        }
    }
    // A long press opens the menu instead of the conversation.
    onPressAndHold: {
        if (!isEditing)
            menuRequested(pressX, pressY)
    }
    // Takes the right button only, so the row never opens on it.
    MouseArea {
        anchors.fill: parent
        z: 1
        enabled: !root.isEditing
        acceptedButtons: Qt.RightButton
        onClicked: mouse => root.menuRequested(mouse.x, mouse.y)
    }
    Accessible.role: Accessible.Button
    Accessible.name: timeString.trim().length > 0 ? title + ", " + timeString : title
    Accessible.description: isAnswering ? "Answer arriving" : ""

    FocusRing {}
    hoverEnabled: true
    padding: 16
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    // The whole title selected, so typing replaces it, and shown from its start.
    onIsEditingChanged: {
        if (isEditing) {
            field.forceActiveFocus()
            field.select(field.length, 0)
        }
    }

    background: Rectangle {
        radius: 8
        color: root.isSelected ? root.rowColor
                               : Theme.withOpacity(root.rowColor, root.hovered ? 0.8 : 0.3)
        border.width: 1
        border.color: Theme.withOpacity(Theme.gray, 0.1)
    }

    component RowButton: PressableButton {
        id: rowButton
        property string symbol
        property color tint
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: clicked()
        FocusRing {}
        implicitWidth: 28
        implicitHeight: 22
        contentItem: Symbol {
            name: rowButton.symbol
            size: 17
            color: rowButton.tint
            opacity: rowButton.pressed ? 0.5 : 1
        }
    }

    contentItem: ColumnLayout {
        spacing: 2

        // The rename field and its two buttons.
        RowLayout {
            Layout.fillWidth: true
            visible: root.isEditing
            spacing: 12
            TextField {
                id: field
                objectName: "renameField"
                cursorDelegate: BlinkingCursor {}
                Accessible.name: "Chat Title"
                Layout.fillWidth: true
                padding: 0
                background: null
                placeholderText: "Chat Title"
                placeholderTextColor: Theme.gray
                color: root.primaryColor
                selectionColor: Theme.blue
                font.pixelSize: Theme.bodySize
                text: root.editingTitle
                onTextEdited: root.editingTitleEdited(text)
                // Taken here, so the row around the field does not also open.
                Keys.onReturnPressed: root.editTapped()
                Keys.onEnterPressed: root.editTapped()
                Keys.onEscapePressed: root.cancelTapped()
            }
            RowButton {
                objectName: "commitRenameButton"
                symbol: "checkmark"
                Accessible.name: "Save Title"
                tint: root.primaryColor
                onClicked: root.editTapped()
            }
            RowButton {
                objectName: "cancelRenameButton"
                symbol: "xmark"
                Accessible.name: "Cancel Rename"
                tint: root.primaryColor
                onClicked: root.cancelTapped()
            }
        }

        // The title, the new-conversation dot and, on the selected row, the
        // rename and delete buttons.
        RowLayout {
            Layout.fillWidth: true
            visible: !root.isEditing
            spacing: 4
            Text {
                id: titleText
                objectName: "chatTitle"
                // As wide as the title, shrinking (with an ellipsis) when
                // the buttons need the room.
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.maximumWidth: Math.ceil(implicitWidth)
                text: root.title
                color: root.primaryColor
                font.pixelSize: Theme.bodySize
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Rectangle {
                objectName: "newChatDot"
                visible: !root.hasMessages
                Layout.preferredWidth: 8
                Layout.preferredHeight: 8
                radius: 4
                color: Theme.blue
            }
            BusyIndicator {
                objectName: "answeringIndicator"
                visible: root.isAnswering
                running: visible
                Layout.preferredWidth: titleText.implicitHeight
                Layout.preferredHeight: titleText.implicitHeight
                padding: 0
                Accessible.name: "Answer arriving"
            }
            Item {
                Layout.fillWidth: true
            }
            // No taller than the title, so the selected row keeps the height of the others.
            RowButton {
                objectName: "editButton"
                Layout.preferredHeight: titleText.implicitHeight
                visible: root.isSelected && root.showEditDelete
                symbol: "square.and.pencil"
                Accessible.name: "Rename"
                tint: Theme.gray
                onClicked: root.editTapped()
            }
            RowButton {
                objectName: "deleteButton"
                Layout.preferredHeight: titleText.implicitHeight
                visible: root.isSelected && root.showEditDelete
                symbol: "trash"
                Accessible.name: "Delete"
                tint: Theme.gray
                onClicked: root.deleteTapped()
            }
        }

        // How long ago, or a blank line of the same height.
        Text {
            objectName: "timeCaption"
            visible: !root.isEditing
            Layout.fillWidth: true
            Layout.preferredHeight: root.timeString.length > 0 ? implicitHeight : 14
            text: root.timeString.length > 0 ? root.timeString : " "
            color: Theme.gray
            font.pixelSize: Theme.captionSize
        }
    }
}
