import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// The frame of the one-line boxes above an answer (web search, fetched
// pages): the header, then a chevron at the far end while the box can be
// tapped. The whole row is the button; pressing shows no highlight.
PressableButton {
    id: root

    property bool isDarkMode: false
    property bool showsChevron: enabled
    // The header's items, laid out in a row 8 px apart, centred vertically.
    default property alias header: row.data
    // What the header may take, so long texts can be cut to fit.
    readonly property real headerWidth: Math.max(0, availableWidth - (chevron.visible ? chevron.width + 8 : 0))

    signal tapped

    padding: 0
    topPadding: 8
    bottomPadding: 8
    focusPolicy: enabled ? Qt.TabFocus : Qt.NoFocus
    Accessible.role: Accessible.Button
    Keys.onReturnPressed: clicked()

    FocusRing {}
    implicitHeight: topPadding + bottomPadding + Math.max(row.implicitHeight, chevron.implicitHeight)

    onClicked: tapped()

    contentItem: Item {
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }

        Symbol {
            id: chevron
            objectName: "chevron"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.showsChevron
            name: "chevron.right"
            size: 12
            font.weight: Font.Medium
            color: Theme.primary(root.isDarkMode, 0.4)
        }
    }
}
