import QtQuick
import Quorvel

// One chunk of a streamed answer. A completed chunk is final text: it is
// segmented (formulas, tables) at once and its view never changes again. The
// chunk still being written is drawn whole as Markdown, the cheap way, until
// the answer ends. Tables wait behind a placeholder until the whole answer
// has arrived, completed or not.
// Its chunk (chunkId, chunkType, content, isComplete, isBlank) are the
// item's own C++ properties (see ChunkItem); only tables are told apart by
// type.
ChunkItem {
    id: root

    required chunkId
    required chunkType
    required content
    required isComplete
    property bool isDarkMode: false
    property bool isStreaming: false
    // Room above the chunk, for the gap to the one before. A gap drawn here
    // rather than by a column's spacing stays even when the chunk is blank:
    // columns skip items that have no height.
    property real topPadding: 0
    property string findQuery

    readonly property bool showsTablePlaceholder: chunkType === "table" && isStreaming
    // A blank chunk (the blank line that opens the next block) draws nothing;
    // it keeps only the gap above it.
    readonly property Item contentItem: body.item

    // No implicit width: the text wraps to the width it is given.
    implicitHeight: topPadding + (body.item ? body.item.implicitHeight : 0)

    // Each view takes the width itself, before its text is built; a loader
    // given a width would read its item's implicit width.
    Loader {
        id: body
        y: root.topPadding
        visible: !root.culled
        active: root.showsTablePlaceholder || !root.isBlank
        sourceComponent: root.showsTablePlaceholder ? placeholder : markdownText
    }

    Component {
        id: placeholder
        GeneratingTableView {
            width: root.width
            isDarkMode: root.isDarkMode
        }
    }

    Component {
        id: markdownText
        LaTeXMarkdownView {
            width: root.width
            content: root.shownContent
            isDarkMode: root.isDarkMode
            maxWidthAlignment: Qt.AlignLeft
            isStreaming: !root.isComplete && root.isStreaming
            findQuery: root.findQuery
        }
    }
}
