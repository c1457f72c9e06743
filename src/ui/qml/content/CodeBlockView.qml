import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// One code block of a message: a header with the block's language (from its
// fence, or nothing), a Wrap toggle and a Copy button, over its lines. Long
// lines scroll sideways inside the block unless Wrap is on. Copy puts the
// code alone on the clipboard (no fence, no language) and says "Copied" for
// two seconds of the platform's clock. The lines are selectable text.
Item {
    id: root

    property string code
    property string language
    property bool isDarkMode: false
    // The block still arriving: plain colours, as the text around it.
    property bool isStreaming: false
    property bool wraps: false
    // Room below the block: what a paragraph leaves below its last line's
    // text, so the gap after a code block is the gap after a paragraph.
    property real bottomInset: 0
    property string findQuery
    property alias findCurrent: document.findCurrent
    readonly property alias findMatchCount: document.findMatchCount

    property bool showsCopied: false
    readonly property real padding: 12
    readonly property bool scrolls: !wraps && scroller.contentWidth > scroller.width + 0.5

    implicitHeight: box.height + bottomInset

    Accessible.role: Accessible.Grouping
    Accessible.name: language.length > 0 ? "Code, " + language : "Code"

    function copy() {
        Pasteboard.copy(root.code)
        root.showsCopied = true
        later.after(2000, () => root.showsCopied = false)
    }

    // The current match's rectangle in this view, brought into the visible
    // part of the lines first; null without one.
    function findCurrentRect() {
        const at = document.findPosition(document.findCurrent)
        if (at < 0)
            return null
        const r = edit.positionToRectangle(at)
        const left = edit.x + r.x
        if (left < scroller.contentX || left + 40 > scroller.contentX + scroller.width)
            scroller.contentX = Math.max(0, Math.min(left - scroller.width / 3, scroller.contentWidth - scroller.width))
        return edit.mapToItem(root, r.x, r.y, Math.max(r.width, 1), r.height)
    }

    ClockScheduler {
        id: later
    }

    Rectangle {
        id: box
        width: root.width
        height: header.height + scroller.height
        radius: 8
        color: root.isDarkMode ? "#2C2C2E" : "#F2F2F7"
        // Set off from a bubble of about its own colour.
        border.width: 1
        border.color: Theme.primary(root.isDarkMode, 0.08)

        Item {
            id: header
            width: box.width
            height: 36

            Text {
                objectName: "codeLanguage"
                x: root.padding
                width: Math.max(0, buttons.x - x - 8)
                anchors.verticalCenter: parent.verticalCenter
                text: root.language
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Theme.primary(root.isDarkMode, 0.55)
            }

            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                HeaderButton {
                    objectName: "wrapButton"
                    label: "Wrap"
                    symbol: ""
                    checkable: true
                    checked: root.wraps
                    onToggled: root.wraps = checked
                    Accessible.name: "Wrap Lines"
                }
                HeaderButton {
                    objectName: "copyCodeButton"
                    label: root.showsCopied ? "Copied" : "Copy"
                    symbol: root.showsCopied ? "checkmark" : "doc.on.doc"
                    Accessible.name: "Copy Code"
                    Accessible.description: root.showsCopied ? "Copied" : ""
                    onClicked: root.copy()
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.primary(root.isDarkMode, 0.08)
            }
        }

        Flickable {
            id: scroller
            objectName: "codeScroller"
            y: header.height
            width: box.width
            height: edit.implicitHeight + 2 * root.padding
            contentWidth: Math.max(width, edit.width + 2 * root.padding)
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: root.scrolls
            clip: true

            TextEdit {
                id: edit
                objectName: "codeText"
                x: root.padding
                y: root.padding
                // Unwrapped, as wide as its longest line (which does not
                // depend on the width), so every character can be selected.
                width: root.wraps ? Math.max(0, scroller.width - 2 * root.padding)
                                  : Math.max(0, scroller.width - 2 * root.padding, contentWidth)
                readOnly: true
                selectByMouse: true
                persistentSelection: false
                activeFocusOnPress: false
                textFormat: TextEdit.RichText
                wrapMode: root.wraps ? TextEdit.Wrap : TextEdit.NoWrap
                color: root.isDarkMode ? "white" : "black"
                selectionColor: root.isDarkMode ? Qt.rgba(0.04, 0.52, 1, 0.45) : Qt.rgba(0, 0.48, 1, 0.3)
                selectedTextColor: color
                Accessible.name: root.Accessible.name

                CodeBlockDocument {
                    id: document
                    textDocument: edit.textDocument
                    code: root.code
                    language: root.language
                    isDarkMode: root.isDarkMode
                    isStreaming: root.isStreaming
                    findQuery: root.findQuery
                }

                HoverHandler {
                    cursorShape: Qt.IBeamCursor
                }

                // The TextEdit resets its document while it completes; build after that.
                Component.onCompleted: document.active = true
            }
        }
    }

    // In the padding below the lines, taking no room of its own; made only
    // for lines that scroll (most blocks never need one).
    Loader {
        active: root.scrolls
        x: box.x
        y: box.y + box.height - height - 1
        width: box.width
        sourceComponent: ScrollBar {
            orientation: Qt.Horizontal
            policy: ScrollBar.AlwaysOn
            size: scroller.visibleArea.widthRatio
            position: scroller.visibleArea.xPosition
            onPositionChanged: if (active) scroller.contentX = position * scroller.contentWidth
        }
    }

    component HeaderButton: PressableButton {
        id: button
        property string label
        property string symbol
        implicitWidth: content.implicitWidth + 16
        implicitHeight: 28
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        FocusRing {}

        background: Rectangle {
            radius: 6
            color: button.checked ? Theme.primary(root.isDarkMode, 0.12)
                                  : button.hovered || button.down ? Theme.primary(root.isDarkMode, 0.06) : "transparent"
        }
        contentItem: Item {
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 4
                Symbol {
                    visible: button.symbol.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    name: button.symbol.length > 0 ? button.symbol : "doc.on.doc"
                    size: 13
                    color: Theme.primary(root.isDarkMode, 0.6)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.label
                    font.pixelSize: 13
                    color: Theme.primary(root.isDarkMode, 0.7)
                }
            }
        }
    }
}
