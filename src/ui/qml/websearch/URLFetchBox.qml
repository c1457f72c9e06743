import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// The pages the model fetched, above an answer: "Reading N links" with an
// activity indicator while any is still loading, then "Read N links" with the
// icons of the pages read. Tapping opens the list of links.
HeaderBox {
    id: root

    // [{id, url, status}], status "fetching", "completed", "failed" or "blocked".
    property var fetches: []

    readonly property var fetchSummary: WebSearchText.fetchSummary(fetches || [])
    readonly property bool isFetching: fetchSummary.isFetching
    readonly property int completedCount: fetchSummary.completedCount
    readonly property int fetchCount: fetches ? fetches.length : 0
    readonly property string headline: isFetching ? WebSearchText.linksText("Reading", fetchCount)
                                                  : WebSearchText.linksText("Read", completedCount)

    enabled: fetchCount > 0
    showsChevron: enabled && !isFetching
    Accessible.name: headline

    Item {
        id: indicator
        anchors.verticalCenter: parent.verticalCenter
        visible: root.isFetching
        width: 14
        height: 14

        BusyIndicator {
            objectName: "activityIndicator"
            anchors.centerIn: parent
            width: 20
            height: 20
            padding: 0
            scale: 0.6
            running: root.isFetching && root.visible
            // The basic style draws its dots in the palette's dark colour,
            // which vanishes on the dark background; the system indicator is gray.
            palette.dark: Theme.gray
        }
    }

    Symbol {
        id: linkIcon
        anchors.verticalCenter: parent.verticalCenter
        visible: !root.isFetching
        name: "link"
        size: 13
        color: Theme.primary(root.isDarkMode, 0.5)
    }

    Text {
        objectName: "headline"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, root.headerWidth - (indicator.visible ? indicator.width : linkIcon.width) - 8
                                                - (favicons.visible ? favicons.width + 8 : 0)))
        text: root.headline
        maximumLineCount: 1
        elide: Text.ElideRight
        font.pixelSize: Theme.subheadlineSize
        color: root.isFetching ? Theme.primary(root.isDarkMode, root.isDarkMode ? 1 : 0.8)
                               : Theme.primary(root.isDarkMode, root.isDarkMode ? 0.7 : 0.6)
    }

    FaviconStack {
        id: favicons
        anchors.verticalCenter: parent.verticalCenter
        visible: !root.isFetching && root.completedCount > 0
        urls: root.fetchSummary.completedUrls
        isDarkMode: root.isDarkMode
    }
}
