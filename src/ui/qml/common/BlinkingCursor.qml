import QtQuick
import Quorvel

// The text cursor of a field (its `cursorDelegate`): it blinks with the
// desktop's period after each key, click or focus change, for
// TextCursorBlink.timeout, and then stays lit until the next one. Blinking
// changes only the bar's colour: an opacity that reaches 0 makes the window
// rebuild everything it draws, which is costly with a long answer on screen.
Rectangle {
    id: cursor

    // The field; the delegate is made as its child.
    readonly property Item editor: parent
    property color cursorColor: Theme.blue
    property bool lit: true
    readonly property bool shown: editor !== null && editor.cursorVisible === true

    width: 2
    visible: shown
    color: lit ? cursorColor : Qt.rgba(cursorColor.r, cursorColor.g, cursorColor.b, 0)

    // Lights the bar and blinks again from now.
    function wake() {
        lit = true
        blink.elapsed = 0
        if (shown && TextCursorBlink.period > 0)
            blink.restart()
        else
            blink.stop()
    }

    onShownChanged: wake()

    Connections {
        target: cursor.editor
        ignoreUnknownSignals: true
        function onCursorPositionChanged() { cursor.wake() }
        function onTextChanged() { cursor.wake() }
    }

    Timer {
        id: blink
        property int elapsed: 0
        interval: Math.max(50, TextCursorBlink.period / 2)
        repeat: true
        onTriggered: {
            elapsed += interval
            // Ends lit, never dark.
            if (elapsed >= TextCursorBlink.timeout && !cursor.lit) {
                cursor.lit = true
                stop()
                return
            }
            cursor.lit = !cursor.lit
        }
    }
}
