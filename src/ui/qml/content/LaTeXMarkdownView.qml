import QtQuick
import Quorvel

// One piece of message text: a whole answer, one chunk of it or a table cell.
// While the text streams it is drawn whole as Markdown; once final it is shown
// as its segments (Markdown, formulas, tables), found in the render cache or
// made once and cached.
Item {
    id: root

    // Held by the segmenter (C++): see MessageContentState for why.
    property alias content: segmented.content
    property bool isDarkMode: false
    property real horizontalPadding: 0
    property int maxWidthAlignment: Qt.AlignLeft
    property bool isStreaming: false
    // Text in the header weight (a table's header cells).
    property bool isStrong: false
    // Matches of this text are marked.
    property string findQuery

    // The text is final and its segments are known.
    readonly property bool isSegmented: !isStreaming && segmented.hasSegments
    // Drawn as its segments; plain final Markdown stays in the view that drew
    // it while it streamed.
    readonly property bool showsSegments: isSegmented && !segmented.isPlainMarkdown
    readonly property alias segmentCount: repeater.count

    // No implicit width: the text wraps to the width it is given. Asking a
    // TextEdit for its natural width lays its whole document out a second
    // time, unwrapped, after every change.
    implicitHeight: body.implicitHeight

    Column {
        id: body
        x: root.horizontalPadding
        width: Math.max(0, root.width - 2 * root.horizontalPadding)
        spacing: 0

        // The block gets its width itself, before its text is built: a loader
        // given a width reads its item's implicit width.
        Loader {
            id: fallback
            objectName: "markdownFallback"
            // An inactive loader keeps the size of the item it had.
            height: item ? item.implicitHeight : 0
            active: !root.showsSegments
            sourceComponent: MarkdownView {
                width: body.width
                markdown: root.content
                isDarkMode: root.isDarkMode
                isStreaming: root.isStreaming
                isStrong: root.isStrong
                horizontalAlignment: root.maxWidthAlignment & Qt.AlignHorizontal_Mask
                findQuery: root.findQuery
            }
        }

        Repeater {
            id: repeater
            model: root.showsSegments ? segmented : null

            delegate: SegmentView {
                segmentId: model.segmentId
                kind: model.kind
                text: model.text
                formulas: model.formulas
                isDisplay: model.isDisplay
                table: model.table
                width: body.width
                height: implicitHeight
                isDarkMode: root.isDarkMode
                isStreaming: false
                isStrong: root.isStrong
                alignment: root.maxWidthAlignment
                findQuery: root.findQuery
            }
        }
    }

    // Declared last so that it is completed first: a final text's segments
    // are known before the fallback loader is completed, which then makes
    // nothing (the whole-Markdown view it would make is thrown away at once).
    SegmentedContent {
        id: segmented
        isStreaming: root.isStreaming
    }
}
