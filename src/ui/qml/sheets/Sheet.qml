import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import Quorvel

// A sheet that slides up from the bottom of the window, at a medium height
// (about half the window) or a large one (nearly all of it); dragging the
// grabber or the title bar switches between them, and dragging down from the
// medium height closes it. A navigation bar holds the inline title and one
// toolbar button (text or symbol) that closes the sheet unless the caller
// handles `toolbarClicked`. Content goes below the bar and fills the rest.
Popup {
    id: sheet

    property string title
    property bool isDarkMode: false
    property color backgroundColor: Theme.sheetBackground(isDarkMode)
    // The toolbar button: a text ("Done") or a symbol name ("xmark").
    property string toolbarText: "Done"
    property string toolbarSymbol: ""
    property bool toolbarLeading: false
    property bool isLarge: false
    default property alias sheetContent: body.data

    signal toolbarClicked

    parent: Overlay.overlay
    modal: true
    dim: true
    // The keyboard comes to the sheet (Escape closes it, typing stays out of
    // the composer behind it) and goes back where it was.
    focus: true
    padding: 0
    width: parent ? parent.width : 0
    readonly property real mediumHeight: parent ? Math.max(Math.min(parent.height, 360), parent.height * 0.55) : 0
    readonly property real largeHeight: parent ? parent.height - 48 : 0
    height: isLarge ? largeHeight : mediumHeight
    x: 0
    y: parent ? parent.height - height + dragOffset : 0
    property real dragOffset: 0

    onToolbarClicked: close()

    // Scrolls every list or scrolled area of the sheet that holds the item
    // so that the item shows, with a little room around it: Tab may move
    // the focus to a control far below what is shown.
    function reveal(item) {
        if (!item || !opened)
            return
        let inBody = false
        for (let p = item; p; p = p.parent)
            if (p === body)
                inBody = true
        if (!inBody)
            return
        const room = 12
        for (let p = item.parent; p && p !== body; p = p.parent) {
            // A Flickable (ListView and GridView are ones) by what it has.
            if (p.contentItem === undefined || p.contentY === undefined || p.flickableDirection === undefined)
                continue
            if (p.contentHeight <= p.height)
                continue
            const top = item.mapToItem(p.contentItem, 0, 0).y
            const bottom = top + Math.min(item.height, p.height - 2 * room)
            let y = p.contentY
            if (bottom + room > y + p.height)
                y = bottom + room - p.height
            if (top - room < y)
                y = top - room
            const lowest = p.originY + p.contentHeight + p.bottomMargin - p.height
            p.contentY = Math.max(p.originY - p.topMargin, Math.min(y, lowest))
        }
    }

    PopupFocus {
        popup: sheet
    }
    onClosed: {
        isLarge = false
        dragOffset = 0
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.35)
    }

    enter: Transition {
        NumberAnimation { property: "dragOffset"; from: sheet.height; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "dragOffset"; to: sheet.height; duration: 200; easing.type: Easing.InCubic }
    }

    Behavior on height {
        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
    }

    background: Rectangle {
        color: sheet.backgroundColor
        radius: 12
        // Square bottom corners: only the top ones are rounded.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Item {
        // A dialog named by its title for screen readers.
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title

        readonly property Item focused: Window.activeFocusItem
        onFocusedChanged: sheet.reveal(focused)

        // The grabber and the bar: drag to resize or close.
        Item {
            id: bar
            width: parent.width
            height: 52

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 5
                width: 36
                height: 5
                radius: 2.5
                color: Theme.primary(sheet.isDarkMode, 0.25)
            }

            Text {
                objectName: "sheetTitle"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: 3
                width: parent.width - 160
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: sheet.title
                color: Theme.primary(sheet.isDarkMode)
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
            }

            DragHandler {
                id: drag
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveChanged: {
                    if (active)
                        return
                    const moved = centroid.scenePosition.y - centroid.scenePressPosition.y
                    if (moved < -60)
                        sheet.isLarge = true
                    else if (moved > 60 && sheet.isLarge)
                        sheet.isLarge = false
                    else if (moved > 60)
                        sheet.close()
                    sheet.dragOffset = 0
                }
                onTranslationChanged: sheet.dragOffset = Math.max(0, translation.y)
            }

            PressableButton {
                objectName: "sheetToolbarButton"
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 3
                anchors.right: sheet.toolbarLeading ? undefined : parent.right
                anchors.left: sheet.toolbarLeading ? parent.left : undefined
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                implicitWidth: Math.max(32, label.implicitWidth)
                implicitHeight: 32
                focusPolicy: Qt.TabFocus
                Accessible.name: sheet.toolbarSymbol.length === 0 ? sheet.toolbarText
                               : sheet.toolbarSymbol === "xmark" ? "Close" : sheet.toolbarSymbol
                Keys.onReturnPressed: clicked()
                onClicked: sheet.toolbarClicked()
                FocusRing {}
                contentItem: Item {
                    Text {
                        id: label
                        visible: sheet.toolbarSymbol.length === 0
                        anchors.centerIn: parent
                        text: sheet.toolbarText
                        color: Theme.blue
                        font.pixelSize: Theme.bodySize
                        font.weight: Font.DemiBold
                    }
                    Symbol {
                        visible: sheet.toolbarSymbol.length > 0
                        anchors.centerIn: parent
                        name: sheet.toolbarSymbol
                        size: 18
                        color: Theme.primary(sheet.isDarkMode)
                    }
                }
            }
        }

        Item {
            id: body
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
        }
    }
}
