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
    contentHeight: shown.height

    // The text goes in once the view has taken its width: a TextEdit lays
    // its whole text out at every width it is given, and a sheet's width is
    // set as it opens, after its content is made. A long message was laid
    // out three times on its way in, a stall of seconds.
    Timer {
        id: placing
        interval: 0
        onTriggered: shown.text = root.text
    }
    onTextChanged: placing.restart()
    Component.onCompleted: placing.restart()

    // Between the view and the text, so that the view does not size itself
    // by the text's implicit width: once that is read, a TextEdit lays its
    // text out twice on every change, unwrapped first to measure it.
    Item {
        implicitHeight: shown.height

        TextEdit {
            id: shown
            objectName: "selectableText"
            width: root.availableWidth
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            color: Theme.primary(root.isDarkMode)
            selectionColor: root.isDarkMode ? Qt.rgba(0.04, 0.52, 1, 0.45) : Qt.rgba(0, 0.48, 1, 0.3)
            selectedTextColor: color
            font.family: "DejaVu Sans Mono"
            font.pixelSize: 14
        }
    }
}
