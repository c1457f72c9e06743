import QtQuick
import Quorvel

// Up to four site icons overlapping, earlier ones on top, and "+N" for the
// rest. Repeats are kept: each address is one icon.
Row {
    id: root

    property var urls: []
    property bool isDarkMode: false

    readonly property int overflow: WebSearchText.faviconOverflow(urls.length)

    spacing: -4

    Repeater {
        objectName: "favicons"
        model: WebSearchText.leadingFavicons(root.urls)

        FaviconView {
            required property string modelData
            required property int index
            anchors.verticalCenter: parent.verticalCenter
            z: 4 - index
            url: modelData
            isDarkMode: root.isDarkMode
        }
    }

    Text {
        objectName: "faviconOverflow"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.overflow > 0
        leftPadding: 6
        text: "+" + root.overflow
        font.pixelSize: 10
        font.weight: Font.Medium
        color: Theme.primary(root.isDarkMode, 0.6)
    }
}
