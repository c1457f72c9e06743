import QtQuick
import Quorvel

// A streamed answer drawn chunk by chunk, 12 px apart. Views are kept by chunk
// id: a refresh changes only the view of the chunk being written and adds the
// view of a chunk that has just completed; the views of completed chunks are
// made once and redrawn only for a new colour scheme or, for tables, when the
// answer stops streaming.
Item {
    id: root

    // The message's chunks: [{id, type, language, content, isComplete}].
    // Held by the model itself: a JavaScript property in between would copy
    // every chunk through the script engine twice on each refresh.
    property alias chunks: chunkModel.chunks
    property bool isDarkMode: false
    property bool isStreaming: false
    // Matches of this text are marked.
    property string findQuery

    readonly property alias count: repeater.count
    // The end of the answer is being written out of sight.
    readonly property bool endOutOfView: root.isStreaming && culler.lastOutOfSight

    // The view of the chunk at `index`, or null.
    function chunkViewAt(index) {
        return repeater.itemAt(index)
    }

    implicitHeight: column.height

    ChunkListModel {
        id: chunkModel
    }

    // Chunks far outside the window are not drawn (their places kept).
    ViewportCuller {
        id: culler
        container: column
    }

    Column {
        id: column
        width: root.width
        spacing: 0

        Repeater {
            id: repeater
            model: chunkModel

            // The chunk's roles are the view's required properties, written
            // by the model straight into its C++ item.
            delegate: ChunkView {
                required property int index
                width: column.width
                topPadding: index > 0 ? 12 : 0
                isDarkMode: root.isDarkMode
                isStreaming: root.isStreaming
                findQuery: root.findQuery
            }
        }
    }
}
