import QtQuick
import Quorvel

// A long user message in full, selectable.
Sheet {
    id: root

    property string content

    title: "Long Message"
    toolbarText: "Close"
    backgroundColor: isDarkMode ? Theme.backgroundPrimary : "white"

    SelectableTextView {
        anchors.fill: parent
        anchors.margins: 20
        text: root.content
        isDarkMode: root.isDarkMode
    }
}
