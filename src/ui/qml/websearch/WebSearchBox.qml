import QtQuick
import Quorvel

// The web search above an answer: what it is doing and, once it has found
// sources, how many with their icons; tapping then opens the sources.
HeaderBox {
    id: root

    // "searching", "completed", "failed" or "blocked".
    property string status: "searching"
    // Empty: no query, no reason.
    property string query
    property string reason
    // [{id, title, url}]
    property var sources: []
    // The controller's running summary of the search; empty: none.
    property string summary

    readonly property int sourceCount: sources ? sources.length : 0
    readonly property string headline: WebSearchText.searchHeadline(status, query, summary, reason, sourceCount)
    readonly property var sourceUrls: {
        const urls = []
        for (let i = 0; i < sourceCount; ++i)
            urls.push(sources[i].url)
        return urls
    }

    enabled: WebSearchText.searchOpensSources(status, sourceCount)
    Accessible.name: headline

    SearchingDotsView {
        id: dots
        anchors.verticalCenter: parent.verticalCenter
        visible: root.status === "searching"
    }

    Symbol {
        id: statusIcon
        anchors.verticalCenter: parent.verticalCenter
        visible: root.status !== "searching"
        size: 14
        name: root.status === "failed" ? "xmark.circle.fill"
            : root.status === "blocked" ? "exclamationmark.triangle.fill" : "globe"
        color: root.status === "failed" ? Theme.red
             : root.status === "blocked" ? Theme.orange : Theme.blue
    }

    Text {
        objectName: "headline"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, root.headerWidth - (dots.visible ? dots.width : statusIcon.width) - 8
                                                - (favicons.visible ? favicons.width + 8 : 0)))
        text: root.headline
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.pixelSize: Theme.subheadlineSize
        color: {
            switch (root.status) {
            case "searching": return Theme.primary(root.isDarkMode)
            case "failed": return Theme.withOpacity(Theme.red, 0.8)
            case "blocked": return Theme.withOpacity(Theme.orange, 0.8)
            default: return Theme.primary(root.isDarkMode, root.isDarkMode ? 0.7 : 0.6)
            }
        }
    }

    FaviconStack {
        id: favicons
        anchors.verticalCenter: parent.verticalCenter
        visible: root.status === "completed" && root.sourceCount > 0
        urls: root.sourceUrls
        isDarkMode: root.isDarkMode
    }
}
