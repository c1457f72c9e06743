import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// Read-only text the user can select and scroll: monospaced, wrapped.
ScrollView {
    id: root

    property string text
    property bool isDarkMode: false

    clip: true
    contentWidth: availableWidth

    TextEdit {
        objectName: "selectableText"
        width: root.availableWidth
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        text: root.text
        color: Theme.primary(root.isDarkMode)
        selectionColor: root.isDarkMode ? Qt.rgba(0.04, 0.52, 1, 0.45) : Qt.rgba(0, 0.48, 1, 0.3)
        selectedTextColor: color
        font.family: "DejaVu Sans Mono"
        font.pixelSize: 14
    }
}
