import QtQuick
import Quorvel

// A site's icon in a 16 px rounded square, fetched from the favicon service
// by the engine's own image loader (no API key goes with it). A globe stands
// in while it loads, when it fails and when the address has no host.
Item {
    id: root

    property string url
    property bool isDarkMode: false

    // Follows the configured service, should it change.
    readonly property string faviconAddress: {
        Favicons.baseAddress
        return Favicons.address(url)
    }
    readonly property bool isLoaded: image.status === Image.Ready

    implicitWidth: 16
    implicitHeight: 16

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: Theme.primary(root.isDarkMode, root.isDarkMode ? 0.1 : 0.05)
    }

    Symbol {
        anchors.centerIn: parent
        visible: !root.isLoaded
        name: "globe"
        size: 10
        color: Theme.primary(root.isDarkMode, 0.5)
    }

    Image {
        id: image
        anchors.fill: parent
        visible: root.isLoaded
        source: root.faviconAddress
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(32, 32)
        smooth: true
        mipmap: true
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.width: 0.5
        border.color: Theme.primary(root.isDarkMode, root.isDarkMode ? 0.2 : 0.1)
    }
}
