import QtQuick
import Quorvel

// One row of the message list: the "archived" line above the first message
// still sent to the model, then the message, faded when it is outside the
// prompt window. A row fades in the first time it appears in a conversation.
MessageRowItem {
    id: row

    // The message list's roles the message view takes by name.
    required property int index
    required property string messageId
    required property string role
    // content, thoughts and contentChunks are the row item's own (C++) and go
    // to the message view's C++ state from there (contentState below).
    required property bool hasThoughts
    required property bool isThinking
    required property string streamError
    required property bool isRequestError
    required property var generationTimeSeconds
    required property string endReasonLine
    required property var thinkingChunks
    required property string webSearchStatus
    required property string webSearchQuery
    required property string webSearchReason
    required property var webSearchSources
    required property var urlFetches
    required property var attachments
    required property bool isLast
    required property int versionNumber
    required property int versionCount
    required property bool versionsLocked
    // The answer arriving: the last row, unless the user showed another
    // version above it since.
    required property bool isArriving
    required property string modelName

    readonly property ListView list: ListView.view
    readonly property bool isArchived: index < list.archivedStart
    readonly property bool showsSeparator: index === list.archivedStart && list.archivedStart > 0
    // Wide windows give the message room on both sides and a reading width.
    readonly property real sideInset: list.isTablet ? 100 : 8
    readonly property real messageWidth: Math.min(width - 2 * sideInset, list.isTablet ? 900 : width)

    // Where the end of an answer arriving in this row is: the controller
    // takes its words less often while nobody could see them. Only the row
    // of an arriving answer is ever out of view; one that goes away while
    // it is takes its word back.
    readonly property bool answerEndInView: !message.answerEndOutOfView
    property QtObject reportsTo: null
    onAnswerEndInViewChanged: if (reportsTo) reportsTo.answerEndInView = answerEndInView
    Component.onDestruction: if (reportsTo && !answerEndInView) reportsTo.answerEndInView = true

    width: list.width
    height: column.implicitHeight
    contentState: message.contentState
    opacity: 1

    // For screen readers: who wrote it and its text as shown (made only
    // while one is listening; a rough form while the answer is arriving).
    Accessible.role: Accessible.ListItem
    Accessible.name: role === "user" ? "You" : "Assistant"
    Accessible.description: withError(!AccessibilityState.active ? ""
                                      : isArriving && list.isLoading && role !== "user" ? MessageText.plainLine(content)
                                      : ShownText.ofMessage(role, content, hasThoughts))

    // A failed answer says why, after whatever of it arrived (the sentence
    // costs nothing to give, so it is there even before a reader listens).
    function withError(shown) {
        if (streamError.length === 0)
            return shown
        return shown.length > 0 ? shown + "\n" + streamError : streamError
    }

    Column {
        id: column
        width: row.width

        Loader {
            active: row.showsSeparator
            visible: active
            width: parent.width
            sourceComponent: ArchivedSeparator {}
        }

        Item {
            width: parent.width
            height: message.implicitHeight + 16
            MessageView {
                id: message
                objectName: "messageView"
                x: (parent.width - width) / 2
                y: 8
                width: row.messageWidth
                opacity: row.isArchived ? 0.6 : 1

                role: row.role
                hasThoughts: row.hasThoughts
                isThinking: row.isThinking
                streamError: row.streamError
                isRequestError: row.isRequestError
                generationTimeSeconds: row.generationTimeSeconds
                endReasonLine: row.endReasonLine
                thinkingChunks: row.thinkingChunks
                webSearchStatus: row.webSearchStatus
                webSearchQuery: row.webSearchQuery
                webSearchReason: row.webSearchReason
                webSearchSources: row.webSearchSources
                urlFetches: row.urlFetches
                attachments: row.attachments

                messageIndex: row.index
                isLastMessage: row.isLast
                isLoading: row.isArriving && row.list.isLoading
                isDarkMode: row.list.isDarkMode
                thinkingSummary: row.list.viewModel.thinkingSummary
                webSearchSummary: row.list.viewModel.webSearchSummary
                editRequestedForMessageIndex: row.list.viewModel.editRequestedForMessageIndex
                findQuery: row.list.findQuery
                findCurrent: row.list.findRow === row.index ? row.list.findOccurrence : -1
                versionNumber: row.versionNumber
                versionCount: row.versionCount
                versionsLocked: row.versionsLocked
                modelName: row.modelName
                conversationBusy: row.list.isLoading

                onRegenerateRequested: i => row.list.viewModel.regenerateMessage(i)
                onRegenerateLastRequested: row.list.viewModel.regenerateLastResponse()
                onEditRequested: (i, text, removed) => row.list.viewModel.editMessage(i, text, removed)
                onVersionStepRequested: step => row.list.showVersion(row.index, step)
                onDeleteVersionAsked: confirmDeleteVersion(row.list.viewModel.versionDeletionCount(row.index))
                onDeleteVersionRequested: i => row.list.deleteVersion(i)
                onEditRequestHandled: row.list.viewModel.editRequestedForMessageIndex = undefined
                // Typing goes on in the message field.
                onEditClosed: row.list.viewModel.shouldFocusInput = true
                onImageTapped: id => row.list.viewModel.openImageViewerForAttachment(id)

                FocusRing {
                    objectName: "keyboardRing"
                    shown: row.list.ringsMessage && row.list.keyIndex === row.index
                }
            }
        }
    }

    NumberAnimation on opacity {
        id: fadeIn
        running: false
        from: 0
        to: 1
        duration: 200
        easing.type: Easing.InQuad
    }

    // Kept by hand, not bound: the height before a change is what the list
    // needs to keep the rows on screen in place.
    // A row being made has no place in the list yet: what it measures then is
    // its first height, not a change to make up for.
    property real previousHeight: 0
    property bool isMade: false
    onHeightChanged: {
        if (isMade)
            list.rowHeightChanged(row, previousHeight)
        previousHeight = height
    }

    Component.onCompleted: {
        // The list takes the height a row has when it is made as its place.
        LayoutSettler.settle(row)
        previousHeight = height
        isMade = true
        reportsTo = list.viewModel
        if (list.firstAppearance(messageId)) {
            opacity = 0
            fadeIn.start()
        }
    }
}
