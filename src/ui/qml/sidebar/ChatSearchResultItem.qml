import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel

// One conversation the search found: its title and a line of its text
// around the match, the matching words in bold. Drawn like the rows of the
// whole list; clicking it (or Return) opens the conversation.
PressableButton {
    id: root

    property string title
    property string snippet
    // The snippet as styled text: escaped, the matches in <b>.
    property string snippetMarkup
    property bool isSelected: false
    property bool isDarkMode: false

    readonly property color primaryColor: Theme.primary(isDarkMode)
    readonly property color rowColor: isDarkMode ? "#1C1C1E" : "#F2F2F7"

    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: snippet

    FocusRing {}
    hoverEnabled: true
    padding: 16
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    background: Rectangle {
        radius: 8
        color: root.isSelected ? root.rowColor : Theme.withOpacity(root.rowColor, root.hovered ? 0.8 : 0.3)
        border.width: 1
        border.color: Theme.withOpacity(Theme.gray, 0.1)
    }

    contentItem: ColumnLayout {
        spacing: 2
        Text {
            objectName: "resultTitle"
            Layout.fillWidth: true
            text: root.title
            color: root.primaryColor
            font.pixelSize: Theme.bodySize
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Text {
            objectName: "resultSnippet"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.snippetMarkup
            textFormat: Text.StyledText
            color: Theme.gray
            font.pixelSize: Theme.captionSize
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
