import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel

// Every keyboard shortcut, with what it does.
Sheet {
    id: root

    title: "Keyboard Shortcuts"
    toolbarText: "Done"

    readonly property var shortcuts: [
        ["Ctrl+N", "New conversation"],
        ["Ctrl+K  or  Ctrl+Shift+F", "Search the conversations (or go to the list)"],
        ["Ctrl+F", "Find in this conversation"],
        ["F3  /  Shift+F3", "Next / previous match"],
        ["Ctrl+,", "Settings"],
        ["Ctrl+Shift+C", "Copy the last answer"],
        ["Ctrl+Shift+R", "Regenerate the last answer"],
        ["Up (in an empty message field)", "Edit your last message"],
        ["Alt+Up  /  Alt+Down", "Previous / next conversation"],
        ["Alt+Left  /  Alt+Right (on a message)", "Previous / next version of the message"],
        ["Tab  /  Shift+Tab", "Move between controls"],
        ["Space  or  Return", "Press the focused button"],
        ["Escape", "Close the topmost sheet, otherwise stop the answer"],
        ["Ctrl+/  or  F1", "This list"],
        ["Ctrl+Q", "Quit"]
    ]

    ListView {
        id: list
        objectName: "shortcutList"
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        spacing: 10
        model: root.shortcuts
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: "Keyboard Shortcuts"
        ScrollBar.vertical: ScrollBar {}
        delegate: RowLayout {
            required property var modelData
            width: ListView.view.width
            spacing: 12
            Accessible.role: Accessible.ListItem
            Accessible.name: modelData[0] + ": " + modelData[1]
            Text {
                Layout.preferredWidth: Math.min(220, parent.width * 0.45)
                text: modelData[0]
                wrapMode: Text.Wrap
                color: Theme.primary(root.isDarkMode)
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 13
            }
            Text {
                Layout.fillWidth: true
                text: modelData[1]
                wrapMode: Text.Wrap
                color: Theme.primary(root.isDarkMode, 0.8)
                font.pixelSize: Theme.bodySize
            }
        }
    }
}
