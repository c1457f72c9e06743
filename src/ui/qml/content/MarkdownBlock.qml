import QtQuick
import Quorvel

// Rendered Markdown, selectable, as tall as its text. Links open outside the app.
TextEdit {
    id: edit

    property alias markdown: document.markdown
    property alias formulas: document.formulas
    property alias isDarkMode: document.isDarkMode
    property alias isStreaming: document.isStreaming
    property alias rewritesCitations: document.rewritesCitations
    property alias isStrong: document.isStrong
    // A text piece of the Markdown (see MarkdownView), or -1 for all of it.
    property alias piece: document.piece
    readonly property alias buildCount: document.buildCount
    readonly property alias appendCount: document.appendCount
    property alias findQuery: document.findQuery
    property alias findCurrent: document.findCurrent
    readonly property alias findMatchCount: document.findMatchCount

    // The current match's rectangle in this view, or null.
    function findCurrentRect() {
        const at = document.findPosition(document.findCurrent)
        return at < 0 ? null : positionToRectangle(at)
    }

    readOnly: true
    selectByMouse: true
    persistentSelection: false
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    font.pixelSize: 16
    color: isDarkMode ? "white" : "black"
    selectionColor: isDarkMode ? Qt.rgba(0.04, 0.52, 1, 0.45) : Qt.rgba(0, 0.48, 1, 0.3)
    selectedTextColor: color
    activeFocusOnPress: false

    // Citation links ("cite:") lead to the address they carry.
    onLinkActivated: link => LinkOpener.open(MessageText.linkTarget(link))

    MarkdownDocument {
        id: document
        textDocument: edit.textDocument
    }

    HoverHandler {
        cursorShape: edit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }

    // A growing text is placed before its frame (see LayoutSettler).
    onImplicitHeightChanged: LayoutSettler.settleSoon(edit)

    // The TextEdit resets its document while it completes; build after that.
    Component.onCompleted: document.active = true
}
