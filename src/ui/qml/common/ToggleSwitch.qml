import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// A switch that a screen reader's "Toggle" (or "Press") flips as a click would;
// Qt 6.4's own does nothing on either. On, its track takes the accent colour;
// the knob is white in both looks, so it shows on a dark track as well.
Switch {
    id: control

    function flipByAction() {
        if (!enabled)
            return
        toggle()
        toggled()
        clicked()
    }
    Accessible.onToggleAction: flipByAction()
    Accessible.onPressAction: flipByAction()

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 44
        implicitHeight: 26
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.accentPrimary : control.palette.mid
        opacity: control.enabled ? 1 : 0.5
        Behavior on color {
            ColorAnimation { duration: 120 }
        }

        Rectangle {
            objectName: "switchKnob"
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: control.down ? "#E5E5EA" : "#FFFFFF"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.12)
            Behavior on x {
                enabled: !control.pressed
                NumberAnimation { duration: 120 }
            }
        }

        FocusRing {
            shown: control.visualFocus
            radius: height / 2
        }
    }
}
