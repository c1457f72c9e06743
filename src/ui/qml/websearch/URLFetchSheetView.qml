import QtQuick
import Quorvel

// The sheet listing the pages the model fetched for an answer, in order; the
// ones read open in the browser.
Sheet {
    id: sheet

    // [{id, url, status}]
    property var fetches: []

    title: "Links"
    toolbarText: "Done"

    ListView {
        id: list
        objectName: "linksList"
        anchors.fill: parent
        clip: true
        model: sheet.fetches
        boundsBehavior: Flickable.StopAtBounds

        delegate: Item {
            id: cell
            required property var modelData
            required property int index

            width: ListView.view.width
            height: row.implicitHeight + 16

            URLFetchSheetRow {
                id: row
                x: 20
                width: parent.width - 40
                anchors.verticalCenter: parent.verticalCenter
                fetch: cell.modelData
                isDarkMode: sheet.isDarkMode
            }

            // The plain list's separators, from the text's leading edge.
            Rectangle {
                visible: cell.index < list.count - 1
                x: 20 + 16 + 10
                anchors.bottom: parent.bottom
                width: parent.width - x
                height: 0.5
                color: Theme.primary(sheet.isDarkMode, 0.15)
            }
        }
    }
}
