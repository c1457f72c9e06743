import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// The full-screen image viewer: pages of zoomable pictures over black, with
// a counter and arrows when there is more than one. Dragging the pictures
// down or up fades the black; letting go past 100 dismisses the viewer,
// before that they spring back. The container presents it and takes it away
// on `dismissed`.
Item {
    id: root

    // The images, in order: {id, fileName, hasImageData, ...} each.
    property var images: []
    property int initialIndex: 0
    property int currentIndex: 0
    // How far the pictures follow a vertical drag.
    property real dragOffset: 0
    // Decided by the first movement of a drag: vertical drags move the
    // pictures, sideways ones page.
    property bool isDraggingVertically: false

    readonly property int count: images ? images.length : 0

    signal dismissed()

    function showPrevious() {
        currentIndex = Math.max(currentIndex - 1, 0)
    }

    function showNext() {
        currentIndex = Math.min(currentIndex + 1, count - 1)
    }

    // The drag as it moves, by its translation from where it started.
    function dragChanged(tx, ty) {
        if (!isDraggingVertically)
            isDraggingVertically = Math.abs(tx) < Math.abs(ty)
        if (isDraggingVertically) {
            springBack.stop()
            dragOffset = ty
        }
    }

    function dragEnded(ty) {
        if (isDraggingVertically && Math.abs(ty) > 100)
            dismissed()
        else
            springBack.restart()
        isDraggingVertically = false
    }

    onInitialIndexChanged: currentIndex = initialIndex
    Component.onCompleted: {
        currentIndex = initialIndex
        carousel.positionViewAtIndex(currentIndex, ListView.Beginning)
    }

    focus: true
    Keys.onEscapePressed: dismissed()
    Keys.onLeftPressed: showPrevious()
    Keys.onRightPressed: showNext()

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: "black"
        opacity: 1 - Math.min(Math.abs(root.dragOffset) / 300, 0.5)

        // Nothing reaches the screen underneath.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }
    }

    ListView {
        id: carousel
        objectName: "carousel"
        y: root.dragOffset
        width: root.width
        height: root.height
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: width
        highlightMoveDuration: 250
        boundsBehavior: Flickable.StopAtBounds
        model: root.images
        currentIndex: root.currentIndex
        onCurrentIndexChanged: {
            if (root.currentIndex !== currentIndex)
                root.currentIndex = currentIndex
        }

        delegate: ZoomableImagePage {
            required property var modelData
            width: carousel.width
            height: carousel.height
            attachment: modelData
        }

        // Only a mostly vertical movement starts it; sideways movements
        // belong to the paging.
        DragHandler {
            id: verticalDrag
            target: null
            xAxis.enabled: false
            property real lastY: 0
            onTranslationChanged: {
                if (!active)
                    return
                lastY = translation.y
                root.dragChanged(translation.x, translation.y)
            }
            onActiveChanged: {
                if (!active)
                    root.dragEnded(lastY)
            }
        }
    }

    NumberAnimation {
        id: springBack
        target: root
        property: "dragOffset"
        to: 0
        duration: 300
        easing.type: Easing.OutBack
        easing.overshoot: 0.4
    }

    PageIndicator {
        objectName: "pageDots"
        visible: root.count >= 2
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        count: root.count
        currentIndex: root.currentIndex
        interactive: false
        delegate: Rectangle {
            required property int index
            implicitWidth: 7
            implicitHeight: 7
            radius: 3.5
            color: "white"
            opacity: index === root.currentIndex ? 1 : 0.35
        }
    }

    component SymbolButton: Symbol {
        id: button
        signal clicked()
        Accessible.ignored: false
        Accessible.role: Accessible.Button
        Accessible.onPressAction: button.clicked()
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            onClicked: button.clicked()
        }
    }

    Item {
        id: topRow
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        height: Math.max(counter.height, closeButton.height)

        Rectangle {
            id: counter
            objectName: "counter"
            visible: root.count >= 2
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: counterText.implicitWidth + 24
            height: counterText.implicitHeight + 12
            radius: height / 2
            color: Qt.rgba(0.22, 0.22, 0.22, 0.6)

            Text {
                id: counterText
                objectName: "counterText"
                anchors.centerIn: parent
                text: (root.currentIndex + 1) + " / " + root.count
                font.pixelSize: 15
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.8)
            }
        }

        SymbolButton {
            id: closeButton
            objectName: "closeButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            name: "xmark.circle.fill"
            size: 30
            color: Qt.rgba(1, 1, 1, 0.8)
            Accessible.name: "Close"
            onClicked: root.dismissed()
        }
    }

    Item {
        id: bottomRow
        visible: root.count >= 2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.bottomMargin: 40
        height: previousButton.height

        SymbolButton {
            id: previousButton
            objectName: "previousButton"
            anchors.left: parent.left
            name: "chevron.left.circle.fill"
            size: 36
            enabled: root.currentIndex > 0
            color: Qt.rgba(1, 1, 1, enabled ? 0.7 : 0.2)
            Accessible.name: "Previous"
            onClicked: root.showPrevious()
        }

        SymbolButton {
            id: nextButton
            objectName: "nextButton"
            anchors.right: parent.right
            name: "chevron.right.circle.fill"
            size: 36
            enabled: root.currentIndex < root.count - 1
            color: Qt.rgba(1, 1, 1, enabled ? 0.7 : 0.2)
            Accessible.name: "Next"
            onClicked: root.showNext()
        }
    }
}
