import QtQuick

// The sidebar as a drawer over the chat, for narrow windows. Lies over the
// whole content: a black dimming layer, and the sidebar's holder sliding in
// from the leading edge. A sideways drag anywhere moves the drawer with the
// finger; letting go past 100 opens or closes it, short of that it springs
// back. A tap on the dimming closes it.
//
// Opening by dragging takes touch only: with a mouse, dragging over the chat
// selects text. Once open, a mouse drag closes it as well.
Item {
    id: root

    property bool isOpen: false
    // Sideways displacement while dragged: 0 to sidebarWidth when opening,
    // -sidebarWidth to 0 when closing.
    property real dragOffset: 0
    property real sidebarWidth: 300
    // Off while something above the drawer takes the pointer (the image
    // viewer) or a drag would fight text selection (a rename).
    property bool interactive: true
    readonly property real threshold: 100
    readonly property alias sidebarHolder: holder
    readonly property bool isDragging: drag.active

    readonly property real dimmingOpacity: isOpen ? 0.4 + dragOffset / sidebarWidth * 0.4
                                                  : Math.max(0, dragOffset / sidebarWidth * 0.4)

    function dragChanged(translation) {
        dragOffset = isOpen ? Math.min(Math.max(translation, -sidebarWidth), 0)
                            : Math.min(Math.max(translation, 0), sidebarWidth)
    }

    function dragEnded(translation) {
        if (isOpen && translation < -threshold)
            isOpen = false
        else if (!isOpen && translation > threshold)
            isOpen = true
        dragOffset = 0
    }

    onIsOpenChanged: {
        if (!isOpen)
            dragOffset = 0
    }

    Rectangle {
        id: dimming
        objectName: "dimming"
        anchors.fill: parent
        color: "black"
        opacity: root.dimmingOpacity
        visible: opacity > 0
        Behavior on opacity {
            enabled: !root.isDragging
            NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
        }
    }

    // Apart from the dimming's fade: it takes the pointer as soon as the
    // drawer is open.
    MouseArea {
        objectName: "dimmingArea"
        anchors.fill: parent
        enabled: root.isOpen || Math.abs(root.dragOffset) > 0.1
        acceptedButtons: Qt.AllButtons
        onClicked: root.isOpen = false
        onWheel: wheel => wheel.accepted = true
    }

    Item {
        id: holder
        objectName: "sidebarHolder"
        width: root.sidebarWidth
        height: root.height
        // One point further than its width when closed, so no edge shows.
        x: root.isOpen ? root.dragOffset : root.dragOffset - (root.sidebarWidth + 1)
        visible: x > -(root.sidebarWidth + 1)
        Behavior on x {
            enabled: !root.isDragging
            NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
        }
    }

    DragHandler {
        id: drag
        target: null
        enabled: root.interactive
        yAxis.enabled: false
        dragThreshold: 10
        acceptedDevices: root.isOpen ? PointerDevice.TouchScreen | PointerDevice.Mouse : PointerDevice.TouchScreen
        property real last: 0
        onTranslationChanged: {
            if (active) {
                last = translation.x
                root.dragChanged(last)
            }
        }
        onActiveChanged: {
            if (active)
                last = 0
            else
                root.dragEnded(last)
        }
    }
}
