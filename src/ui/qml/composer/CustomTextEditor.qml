import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// The composer's text field: grows with its text from 72 to 180 and then
// scrolls inside, shows its placeholder whenever it is empty (focused or
// not), and takes the focus once each time the controller asks for it. On a
// computer Return sends the trimmed text and keeps the field focused, and
// Shift+Return breaks the line.
Item {
    id: root

    // The text written, kept by the field itself and nowhere else: owners
    // alias it, so that nothing copies it on every keystroke (reading it
    // builds the whole text, a megabyte and more for a long paste).
    property alias text: textArea.text
    property string placeholderText
    property bool shouldFocusInput: false
    property bool isLoading: false
    property bool isDarkMode: false
    property bool returnKeySends: ComposerRules.returnKeySends()

    // A focus request has been served and not yet withdrawn.
    property bool hasFocusedFromFlag: false

    readonly property real textHeight: ComposerRules.editorHeight(textArea.implicitHeight)
    readonly property bool isEditing: textArea.activeFocus
    property alias textArea: textArea

    signal focusHandled()
    signal sendMessage(string text)
    // Up in an empty field: edit the last message sent.
    signal editLastRequested()

    function focusInput() {
        textArea.forceActiveFocus()
    }

    // The desktop Return key: true when it was taken as a send (or refused),
    // false when it should break the line.
    function handleReturn(modifiers) {
        if (!returnKeySends)
            return false
        if (modifiers & Qt.ShiftModifier) {
            insertLineBreak()
            return true
        }
        const trimmed = textArea.text.trim()
        if (trimmed.length === 0 || isLoading)
            return true
        root.sendMessage(trimmed)
        // A new text, not an edit removing the old one: the old text would
        // stay in the field's undo history.
        textArea.text = ""
        return true
    }

    function insertLineBreak() {
        if (textArea.selectedText.length > 0)
            textArea.remove(textArea.selectionStart, textArea.selectionEnd)
        textArea.insert(textArea.cursorPosition, "\n")
    }

    function serveFocusRequest() {
        if (!shouldFocusInput) {
            hasFocusedFromFlag = false
            return
        }
        if (hasFocusedFromFlag)
            return
        hasFocusedFromFlag = true
        // Not in the middle of the update that raised the request.
        Qt.callLater(() => {
            if (!textArea.activeFocus)
                textArea.forceActiveFocus()
            root.focusHandled()
        })
    }

    implicitHeight: textHeight
    onShouldFocusInputChanged: serveFocusRequest()
    Component.onCompleted: serveFocusRequest()

    Flickable {
        id: flick
        objectName: "editorScroller"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        ScrollBar.vertical: ScrollBar {
            policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        TextArea.flickable: TextArea {
            id: textArea
            objectName: "composerInput"
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            topPadding: 16
            leftPadding: 2
            bottomPadding: 8
            rightPadding: 5
            font.pixelSize: Theme.bodySize
            color: Theme.primary(root.isDarkMode)
            selectionColor: Theme.withOpacity(Theme.blue, 0.35)
            selectedTextColor: color
            placeholderText: root.placeholderText
            placeholderTextColor: "#AAAAAA"
            background: null
            Accessible.name: root.placeholderText

            cursorDelegate: BlinkingCursor {}

            Keys.onUpPressed: event => {
                event.accepted = textArea.length === 0 && !textArea.inputMethodComposing
                if (event.accepted)
                    root.editLastRequested()
            }
            // Tab moves on to the next control, as everywhere else; no key
            // types a tab (one pasted in stays).
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Tab) {
                    const next = textArea.nextItemInFocusChain(true)
                    if (next && next !== textArea)
                        next.forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                } else if (event.text === "\t" && event.key !== Qt.Key_Backtab) {
                    event.accepted = true
                }
            }
            Keys.onReturnPressed: event => event.accepted = root.handleReturn(event.modifiers)
            Keys.onEnterPressed: event => event.accepted = root.handleReturn(event.modifiers)

            // A long paste is drawn a screenful at a time.
            LargeTextViewport {
                target: textArea
            }
        }
    }
}
