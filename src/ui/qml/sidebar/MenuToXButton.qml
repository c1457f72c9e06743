import QtQuick

// The menu symbol that turns into a cross: three 18 x 2 bars; with `isX`
// the outer two meet in the middle turned by +45 and -45 degrees and the
// middle one fades out.
Item {
    id: root

    property bool isX: false
    property color color: "black"

    implicitWidth: 24
    implicitHeight: 24

    component Bar: Rectangle {
        property real offset: 0
        width: 18
        height: 2
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2 + offset
        antialiasing: true
        // A spring that settles after a slight overshoot.
        Behavior on offset {
            NumberAnimation { duration: 300; easing.type: Easing.OutBack; easing.overshoot: 1.2 }
        }
        Behavior on rotation {
            NumberAnimation { duration: 300; easing.type: Easing.OutBack; easing.overshoot: 1.2 }
        }
        Behavior on opacity {
            NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
        }
    }

    Bar {
        objectName: "topBar"
        color: root.color
        offset: root.isX ? 0 : -6
        rotation: root.isX ? 45 : 0
    }
    Bar {
        objectName: "middleBar"
        color: root.color
        opacity: root.isX ? 0 : 1
    }
    Bar {
        objectName: "bottomBar"
        color: root.color
        offset: root.isX ? 0 : 6
        rotation: root.isX ? -45 : 0
    }
}
