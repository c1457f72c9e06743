import QtQuick
import Quorvel

// One symbol of the interface, by its design name ("doc.on.doc"), drawn
// from the icon font at `size` logical pixels.
Text {
    property string name
    property real size: 16

    text: Icons.glyph(name)
    font.family: Theme.symbolFontFamily
    font.pixelSize: Math.round(size * 1.15)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
