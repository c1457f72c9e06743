import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// One fetched page in the links sheet: its icon, its domain and how the fetch
// went. A page that was read opens in the browser; the others cannot be
// tapped, and failed or blocked ones show their icon dimmed.
PressableButton {
    id: root

    // {id, url, status}, status "fetching", "completed", "failed" or "blocked".
    property var fetch: ({})
    property bool isDarkMode: false

    readonly property string url: fetch && fetch.url ? fetch.url : ""
    readonly property string status: fetch && fetch.status ? fetch.status : ""
    readonly property string domain: Favicons.domain(url)
    readonly property string statusLabel: WebSearchText.fetchStatusLabel(status)

    enabled: status === "completed"
    padding: 0
    topPadding: 4
    bottomPadding: 4
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()

    FocusRing {}
    implicitHeight: topPadding + bottomPadding + Math.max(texts.implicitHeight, 16)
    Accessible.name: domain + ", " + statusLabel

    // Web pages only; the opener would also take other schemes.
    onClicked: {
        if (WebSearchText.opensInBrowser(url))
            LinkOpener.open(url)
    }

    contentItem: Item {
        FaviconView {
            id: favicon
            objectName: "favicon"
            anchors.verticalCenter: parent.verticalCenter
            url: root.url
            isDarkMode: root.isDarkMode
            opacity: WebSearchText.fetchIsDimmed(root.status) ? 0.4 : 1.0
        }

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            x: favicon.width + 10
            width: Math.max(0, parent.width - x - (arrow.visible ? arrow.width + 10 : 0))

            Text {
                objectName: "domain"
                width: parent.width
                text: root.domain
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.primary(root.isDarkMode, root.isDarkMode ? 1 : 0.85)
            }
            Text {
                objectName: "statusLabel"
                text: root.statusLabel
                font.pixelSize: Theme.captionSize
                color: WebSearchText.fetchStatusColor(root.status, root.isDarkMode)
            }
        }

        Symbol {
            id: arrow
            objectName: "opensArrow"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.status === "completed"
            name: "arrow.up.right"
            size: 10
            font.weight: Font.Medium
            color: Theme.primary(root.isDarkMode, 0.4)
        }
    }
}
