import QtQuick
import Quorvel

// The keyboard focus drawn around a control in the theme's accent colour,
// shown only when the focus came from the keyboard (Tab), never on a click.
// Place it inside the control: `FocusRing {}`; `shown` may be bound for items
// that are not controls.
Rectangle {
    property bool shown: parent && parent.visualFocus === true
    property real inset: -2

    anchors.fill: parent
    anchors.margins: inset
    z: 100
    visible: shown
    color: "transparent"
    radius: Math.min(8, Math.min(width, height) / 2)
    border.width: 2
    border.color: Theme.accentPrimary
}
