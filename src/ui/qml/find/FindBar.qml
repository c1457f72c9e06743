import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel

// Find in the conversation, a bar over the messages. As one types, the
// matches in the text every message shows are marked and counted ("3 of
// 12"); Return or F3 goes to the next, Shift+Return or Shift+F3 to the
// previous, each brought into view; Escape closes the bar and clears the
// marks. The counting is ConversationFind's; the list marks and scrolls.
Rectangle {
    id: root

    property alias model: find.model
    // The row of the answer still arriving, or -1.
    property alias streamingRow: find.streamingRow
    // The first row the list shows: a new query starts from there.
    property alias fromRow: find.fromRow
    property bool isDarkMode: false
    property bool opened: false

    // What the messages mark: nothing while the bar is closed.
    readonly property string query: opened ? find.query : ""
    readonly property alias currentRow: find.currentRow
    readonly property alias currentOccurrence: find.currentOccurrence
    readonly property alias count: find.count
    readonly property alias label: find.label

    // A match was chosen (typing, next, previous): bring it into view.
    signal matchChosen
    signal closed

    function open() {
        opened = true
        field.forceActiveFocus()
        field.selectAll()
    }

    function close() {
        if (!opened)
            return
        opened = false
        field.text = ""
        closed()
    }

    function next() {
        find.next()
        typing.stop()
        if (find.count > 0)
            matchChosen()
    }

    function previous() {
        find.previous()
        typing.stop()
        if (find.count > 0)
            matchChosen()
    }

    visible: opened
    implicitHeight: opened ? 52 : 0
    color: Theme.chatBackground(isDarkMode)

    ConversationFind {
        id: find
        active: root.opened
        query: field.text
        onQueryChanged: typing.restart()
    }

    // While one types, the marks and the count follow every keystroke; the
    // list goes to the match once typing pauses, since bringing a far row
    // into view makes that part of the list anew.
    Timer {
        id: typing
        interval: 250
        onTriggered: if (root.opened && find.count > 0) root.matchChosen()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 6

        TextField {
            id: field
            objectName: "findField"
            cursorDelegate: BlinkingCursor {}
            Layout.fillWidth: true
            Layout.maximumWidth: 560
            placeholderText: "Find in conversation"
            font.pixelSize: Theme.subheadlineSize
            color: Theme.primary(root.isDarkMode)
            placeholderTextColor: Theme.primary(root.isDarkMode, 0.4)
            selectByMouse: true
            Accessible.name: "Find in Conversation"
            background: Rectangle {
                radius: 8
                color: Theme.primary(root.isDarkMode, 0.06)
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? Theme.accentPrimary : Theme.primary(root.isDarkMode, 0.12)
            }

            // These keys are the bar's while it has the keyboard, whatever
            // the window's shortcuts.
            Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape
                                     || event.key === Qt.Key_F3 || event.key === Qt.Key_Return
                                     || event.key === Qt.Key_Enter
            Keys.onPressed: event => {
                switch (event.key) {
                case Qt.Key_Return:
                case Qt.Key_Enter:
                case Qt.Key_F3:
                    if (event.modifiers & Qt.ShiftModifier)
                        root.previous()
                    else
                        root.next()
                    event.accepted = true
                    break
                case Qt.Key_Escape:
                    root.close()
                    event.accepted = true
                    break
                }
            }
        }

        Text {
            id: countLabel
            objectName: "findCount"
            Layout.minimumWidth: 72
            text: find.label
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.subheadlineSize
            color: Theme.primary(root.isDarkMode, 0.6)
            Accessible.role: Accessible.StaticText
            Accessible.name: find.label.length > 0 ? find.label : "No search"
        }

        BarButton {
            objectName: "findPreviousButton"
            symbol: "arrow.up"
            enabled: find.count > 0
            Accessible.name: "Previous Match"
            onClicked: root.previous()
        }
        BarButton {
            objectName: "findNextButton"
            symbol: "arrow.down"
            enabled: find.count > 0
            Accessible.name: "Next Match"
            onClicked: root.next()
        }
        BarButton {
            objectName: "findCloseButton"
            symbol: "xmark"
            Accessible.name: "Close Find"
            onClicked: root.close()
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.primary(root.isDarkMode, 0.1)
    }

    component BarButton: PressableButton {
        id: button
        property string symbol
        implicitWidth: 32
        implicitHeight: 32
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        opacity: enabled ? 1 : 0.4

        FocusRing {}

        background: Rectangle {
            radius: 6
            color: button.hovered || button.down ? Theme.primary(root.isDarkMode, 0.08) : "transparent"
        }
        contentItem: Symbol {
            name: button.symbol
            size: 16
            color: Theme.primary(root.isDarkMode, 0.7)
        }
    }
}
