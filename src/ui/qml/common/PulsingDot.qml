import QtQuick

// A dot that pulses for ever: it grows to full size and opacity and shrinks
// back to 0.6 of its size at 0.3 opacity, 0.6 s each way. It starts 0.1 s
// after it is first shown, plus `delay` seconds (rows of dots are staggered
// this way).
Rectangle {
    id: dot

    property real diameter: 6
    property real delay: 0
    property bool isPulsing: false

    width: diameter
    height: diameter
    radius: diameter / 2
    scale: 0.6
    opacity: 0.3

    SequentialAnimation {
        running: dot.isPulsing && dot.visible
        loops: Animation.Infinite
        ParallelAnimation {
            NumberAnimation { target: dot; property: "scale"; from: 0.6; to: 1.0; duration: 600; easing.type: Easing.InOutQuad }
            NumberAnimation { target: dot; property: "opacity"; from: 0.3; to: 1.0; duration: 600; easing.type: Easing.InOutQuad }
        }
        ParallelAnimation {
            NumberAnimation { target: dot; property: "scale"; from: 1.0; to: 0.6; duration: 600; easing.type: Easing.InOutQuad }
            NumberAnimation { target: dot; property: "opacity"; from: 1.0; to: 0.3; duration: 600; easing.type: Easing.InOutQuad }
        }
    }

    Timer {
        interval: 100 + Math.round(dot.delay * 1000)
        running: true
        onTriggered: dot.isPulsing = true
    }
}
