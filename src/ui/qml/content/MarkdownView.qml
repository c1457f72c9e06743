import QtQuick
import Quorvel

// Markdown as the message views draw it: its code blocks apart from the text
// around them, each with its header, 12 px from the text above and below;
// the text between them in documents of their own. A text without code
// blocks is one document. While the text streams, a code block whose closing
// fence has not arrived yet grows in its own view.
Item {
    id: root

    // Held by the pieces model (C++): see MessageContentState for why.
    property alias markdown: pieces.markdown
    // The inline formulas the Markdown's placeholder characters stand for.
    property var formulas: []
    property bool isDarkMode: false
    property bool isStreaming: false
    property bool rewritesCitations: true
    property bool isStrong: false
    property bool selectByMouse: true
    property int horizontalAlignment: TextEdit.AlignLeft
    // Matches of this text are marked (see MessageView's find).
    property string findQuery

    readonly property alias pieceCount: pieces.count

    // No implicit width: the text wraps to the width it is given.
    implicitHeight: column.implicitHeight

    MarkdownPieces {
        id: pieces
        rewritesCitations: root.rewritesCitations
    }

    Column {
        id: column
        width: root.width

        Repeater {
            model: pieces

            delegate: Item {
                id: slot

                required property int index
                required property int piece
                required property string pieceKind
                required property string language
                required property string code
                required property real indent

                readonly property real gap: index > 0 ? 12 : 0

                width: column.width
                height: gap + (body.item ? body.item.implicitHeight : 0)

                // The view takes its width itself, before its text is built;
                // a loader given a width reads its item's implicit width.
                Loader {
                    id: body
                    y: slot.gap
                    sourceComponent: slot.pieceKind === "code" ? codeBlock : textPiece
                }

                Component {
                    id: textPiece
                    MarkdownBlock {
                        width: slot.width
                        piece: slot.piece
                        markdown: root.markdown
                        formulas: root.formulas
                        isDarkMode: root.isDarkMode
                        isStreaming: root.isStreaming
                        rewritesCitations: root.rewritesCitations
                        isStrong: root.isStrong
                        selectByMouse: root.selectByMouse
                        // Left is each paragraph's own start: left unset, the
                        // TextEdit lets every paragraph align to the side its
                        // text starts from. Set, it would swap both sides for
                        // a text opening right to left.
                        horizontalAlignment: root.horizontalAlignment === TextEdit.AlignLeft
                                             ? undefined : root.horizontalAlignment
                        findQuery: root.findQuery
                    }
                }

                Component {
                    id: codeBlock
                    CodeBlockView {
                        x: slot.indent
                        width: Math.max(0, slot.width - slot.indent)
                        code: slot.code
                        language: slot.language
                        isDarkMode: root.isDarkMode
                        isStreaming: root.isStreaming
                        bottomInset: pieces.paragraphTrailingSpace
                        findQuery: root.findQuery
                    }
                }
            }
        }
    }
}
