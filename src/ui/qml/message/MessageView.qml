import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// One message of the conversation: a user bubble, or an answer with its
// reasoning box, web-search and page-fetch boxes, rendered content, error box
// and footer. It opens its own sheets and edits a user message in place; what
// changes the conversation is reported as signals for the screen to carry out.
Item {
    id: root

    // The message (the message list's roles).
    property string role: "assistant"
    property string content
    property string thoughts
    property bool hasThoughts: false
    property bool isThinking: false
    property string streamError
    property bool isRequestError: false
    property var generationTimeSeconds: undefined
    property var contentChunks: []
    property var thinkingChunks: []
    property string webSearchStatus
    property string webSearchQuery
    property string webSearchReason
    property var webSearchSources: []
    property var urlFetches: []
    property var attachments: []

    property int messageIndex: 0
    property bool isLastMessage: false
    // True only while a generation runs.
    property bool isLoading: false
    property bool isDarkMode: false
    // The controller's published summaries and edit request.
    property string thinkingSummary
    property string webSearchSummary
    property var editRequestedForMessageIndex: undefined

    signal regenerateRequested(int index)     // regenerateMessage(at:)
    signal regenerateLastRequested            // regenerateLastResponse()
    signal editRequested(int index, string newContent)
    signal editRequestHandled                 // reset the controller's edit request
    signal imageTapped(string attachmentId)

    readonly property bool isUser: role === "user"
    readonly property bool streamsHere: isLoading && isLastMessage
    readonly property string contentCase: MessageText.contentCase(isUser, content, hasThoughts, isThinking,
                                                                  isLoading, isLastMessage)
    readonly property var parsed: MessageText.parsedContent(content)
    readonly property bool showsFooter: !isUser && MessageText.showsFooter(content, hasThoughts, isLoading,
                                                                           isLastMessage)

    // View state.
    property bool isEditMode: false
    property string editedContent
    property bool showLongMessageSheet: false
    property bool showRawContentModal: false
    property bool showSourcesSheet: false
    property bool showThoughtsSheet: false
    property bool showURLFetchSheet: false

    implicitHeight: column.implicitHeight

    onContentChanged: {
        isEditMode = false
        editedContent = ""
    }
    onEditRequestedForMessageIndexChanged: takeEditRequest()
    Component.onCompleted: takeEditRequest()

    function takeEditRequest() {
        if (editRequestedForMessageIndex === messageIndex && isUser) {
            editedContent = content
            isEditMode = true
            editRequestHandled()
        }
    }

    function saveEdit() {
        if (editedContent.trim().length === 0)
            return
        editRequested(messageIndex, editedContent)
        isEditMode = false
    }

    // The attachments above a user message, then the message itself.
    Column {
        id: column
        x: 4
        width: root.width - 8
        spacing: 4

        Loader {
            objectName: "attachmentStrip"
            active: root.isUser && root.attachments.length > 0
            visible: active
            anchors.right: parent.right
            sourceComponent: MessageAttachmentIndicator {
                attachments: root.attachments
                isDarkMode: root.isDarkMode
                onImageTapped: id => root.imageTapped(id)
            }
        }

        // The bubble: at least 60 wide, at most 85% of the row, trailing for the user.
        Rectangle {
            id: bubble
            readonly property real maxWidth: Math.max(column.width * 0.85, 60)
            readonly property bool padded: root.isUser && root.content.length > 0
            anchors.right: root.isUser ? parent.right : undefined
            width: root.isUser ? Math.min(Math.max(bodyWidth + (padded ? 24 : 0), 60), maxWidth) : column.width
            height: body.implicitHeight + (root.isUser ? (padded ? 16 : 0) : 16)
            radius: 16
            color: padded ? Theme.userMessageBackground(root.isDarkMode) : "transparent"
            // The width the user's text needs, up to the widest a bubble may be.
            readonly property real bodyWidth: root.isUser
                                              ? (root.isEditMode || root.contentCase === "longMessage"
                                                 ? maxWidth - 24 : Math.min(userTextWidth.implicitWidth + 1, maxWidth - 24))
                                              : column.width

            Text {
                id: userTextWidth
                visible: false
                text: root.isUser && root.contentCase === "plain" ? root.content : ""
                textFormat: Text.MarkdownText
                font.pixelSize: Theme.bodySize
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                enabled: root.isUser && root.content.length > 0 && !root.isEditMode
                onTapped: contextMenu.popup()
            }
            TapHandler {
                enabled: root.isUser && root.content.length > 0 && !root.isEditMode
                onLongPressed: contextMenu.popup()
            }

            Column {
                id: body
                x: bubble.padded ? 12 : 0
                y: root.isUser ? (bubble.padded ? 8 : 0) : 8
                width: bubble.width - (bubble.padded ? 24 : 0)
                spacing: 2

                Loader {
                    id: contentBlock
                    objectName: "contentBlock"
                    width: parent.width
                    sourceComponent: {
                        switch (root.contentCase) {
                        case "waiting": return waiting
                        case "reasoning": return reasoning
                        case "inlineReasoning": return inlineReasoning
                        case "longMessage": return root.isEditMode ? editor : longMessage
                        case "plain": return root.isUser ? (root.isEditMode ? editor : userText) : answerBlock
                        default: return null
                        }
                    }
                }

                Loader {
                    objectName: "errorBox"
                    active: !root.isUser && root.streamError.length > 0
                    visible: active
                    width: parent.width
                    sourceComponent: Item {
                        implicitHeight: error.implicitHeight + error.y
                        ErrorMessageView {
                            id: error
                            y: root.content.length > 0 || root.hasThoughts ? 8 : 0
                            width: parent.width
                            errorMessage: root.streamError
                            isDarkMode: root.isDarkMode
                            isRequestError: root.isRequestError
                            canRegenerate: root.isLastMessage
                            onRegenerate: root.regenerateLastRequested()
                        }
                    }
                }

                Loader {
                    objectName: "footer"
                    active: root.showsFooter
                    visible: active
                    width: parent.width
                    sourceComponent: footer
                }
            }
        }
    }

    Menu {
        id: contextMenu
        palette.window: root.isDarkMode ? "#2C2C2E" : "#FFFFFF"
        MenuItem {
            objectName: "resendItem"
            text: "Resend"
            enabled: !root.isLoading
            onTriggered: root.regenerateRequested(root.messageIndex)
        }
        MenuItem {
            text: "Copy"
            onTriggered: Pasteboard.copy(root.content)
        }
        MenuItem {
            text: "Edit"
            onTriggered: {
                root.editedContent = root.content
                root.isEditMode = true
            }
        }
    }

    // --- content cases

    Component {
        id: waiting
        Column {
            spacing: 4
            Loader { active: root.urlFetches.length > 0; visible: active; width: parent.width; sourceComponent: fetchBox }
            Loader { active: root.webSearchStatus.length > 0; visible: active; width: parent.width; sourceComponent: searchBox }
            LoadingDotsView {
                objectName: "loadingDots"
                visible: root.webSearchStatus !== "searching"
                x: 16
                topPadding: 8
                bottomPadding: 8
                isDarkMode: root.isDarkMode
            }
        }
    }

    Component {
        id: reasoning
        Column {
            spacing: 4
            Loader { active: root.urlFetches.length > 0; visible: active; width: parent.width; sourceComponent: fetchBox }
            Loader { active: root.webSearchStatus.length > 0; visible: active; width: parent.width; sourceComponent: searchBox }
            CollapsibleThinkingBox {
                width: parent.width
                thinkingText: root.thoughts
                isDarkMode: root.isDarkMode
                isStreaming: root.isThinking && root.streamsHere
                generationTimeSeconds: root.generationTimeSeconds
                thinkingSummary: root.isLastMessage && root.isThinking ? root.thinkingSummary : ""
                onTapped: root.showThoughtsSheet = true
            }
            Loader { active: root.content.length > 0; visible: active; width: parent.width; sourceComponent: answer }
        }
    }

    Component {
        id: inlineReasoning
        Column {
            spacing: 4
            readonly property bool closed: root.content.indexOf("</think>") >= 0
            CollapsibleThinkingBox {
                width: parent.width
                thinkingText: root.parsed.reasoning
                isDarkMode: root.isDarkMode
                isStreaming: root.streamsHere && !parent.closed
                thinkingSummary: root.isLastMessage && !parent.closed ? root.thinkingSummary : ""
                onTapped: root.showThoughtsSheet = true
            }
            Loader {
                active: root.parsed.remainder.length > 0
                visible: active
                width: parent.width
                sourceComponent: LaTeXMarkdownView {
                    content: root.parsed.remainder
                    isDarkMode: root.isDarkMode
                }
            }
        }
    }

    Component {
        id: longMessage
        LongMessageAttachmentView {
            content: root.content
            isDarkMode: root.isDarkMode
            onClicked: root.showLongMessageSheet = true
        }
    }

    Component {
        id: userText
        AdaptiveMarkdownText {
            content: root.content
            isDarkMode: root.isDarkMode
            horizontalPadding: 0
        }
    }

    Component {
        id: editor
        UserMessageEditView {
            isDarkMode: root.isDarkMode
            text: root.editedContent
            onTextChanged: root.editedContent = text
            onSave: root.saveEdit()
            onCancel: {
                root.isEditMode = false
                root.editedContent = root.content
            }
        }
    }

    Component {
        id: answerBlock
        Column {
            spacing: 4
            Loader { active: root.urlFetches.length > 0; visible: active; width: parent.width; sourceComponent: fetchBox }
            Loader { active: root.webSearchStatus.length > 0; visible: active; width: parent.width; sourceComponent: searchBox }
            Loader { width: parent.width; sourceComponent: answer }
        }
    }

    // The answer itself: chunk by chunk while they exist, else as one text.
    Component {
        id: answer
        Loader {
            sourceComponent: MessageText.chunkCount(root.contentChunks) > 0 ? chunked : whole
            Component {
                id: chunked
                ChunkedContentView {
                    chunks: root.contentChunks
                    isDarkMode: root.isDarkMode
                    isStreaming: root.streamsHere
                }
            }
            Component {
                id: whole
                LaTeXMarkdownView {
                    content: root.content
                    isDarkMode: root.isDarkMode
                    isStreaming: root.streamsHere
                }
            }
        }
    }

    Component {
        id: searchBox
        WebSearchBox {
            status: root.webSearchStatus
            query: root.webSearchQuery
            reason: root.webSearchReason
            sources: root.webSearchSources
            // The waiting row always shows the running summary; otherwise only the last answer does.
            summary: root.contentCase === "waiting" || root.isLastMessage ? root.webSearchSummary : ""
            isDarkMode: root.isDarkMode
            onTapped: root.showSourcesSheet = true
        }
    }

    Component {
        id: fetchBox
        URLFetchBox {
            fetches: root.urlFetches
            isDarkMode: root.isDarkMode
            onTapped: root.showURLFetchSheet = true
        }
    }

    Component {
        id: footer
        Column {
            Row {
                topPadding: 8
                bottomPadding: 8
                spacing: 16
                SourcesButton {
                    objectName: "sourcesButton"
                    visible: root.webSearchSources.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    sources: root.webSearchSources
                    isDarkMode: root.isDarkMode
                    onClicked: root.showSourcesSheet = true
                }
                FooterButton {
                    objectName: "copyButton"
                    symbol: "doc.on.doc"
                    onClicked: root.showRawContentModal = true
                }
                FooterButton {
                    objectName: "regenerateButton"
                    visible: root.isLastMessage && !root.isLoading && root.messageIndex >= 1
                    symbol: "arrow.clockwise"
                    onClicked: root.regenerateRequested(root.messageIndex - 1)
                }
            }
            Text {
                objectName: "disclaimer"
                visible: root.isLastMessage
                text: "AI can make mistakes. Verify important information."
                color: Theme.primary(root.isDarkMode, 0.35)
                font.pixelSize: 11
            }
        }
    }

    component FooterButton: AbstractButton {
        id: footerButton
        property string symbol
        implicitWidth: 32
        implicitHeight: 32
        background: null
        contentItem: Symbol {
            name: footerButton.symbol
            size: 16
            color: Theme.primary(root.isDarkMode, 0.5)
        }
    }

    // --- sheets, made when opened

    Loader {
        active: root.showLongMessageSheet
        sourceComponent: LongMessageDetailView {
            content: root.content
            isDarkMode: root.isDarkMode
            onClosed: root.showLongMessageSheet = false
            Component.onCompleted: open()
        }
    }
    Loader {
        active: root.showRawContentModal
        sourceComponent: RawContentModalView {
            hasThoughts: root.hasThoughts
            thoughts: root.thoughts
            content: root.content
            isDarkMode: root.isDarkMode
            onClosed: root.showRawContentModal = false
            Component.onCompleted: open()
        }
    }
    Loader {
        active: root.showSourcesSheet
        sourceComponent: SourcesSheetView {
            sources: root.webSearchSources
            isDarkMode: root.isDarkMode
            onClosed: root.showSourcesSheet = false
            Component.onCompleted: open()
        }
    }
    Loader {
        active: root.showThoughtsSheet
        sourceComponent: ThoughtsSheetView {
            thinkingText: MessageText.thoughtsContent(root.hasThoughts, root.thoughts, root.content)
            thinkingChunks: root.thinkingChunks
            generationTimeSeconds: root.generationTimeSeconds
            isDarkMode: root.isDarkMode
            onClosed: root.showThoughtsSheet = false
            Component.onCompleted: open()
        }
    }
    Loader {
        active: root.showURLFetchSheet
        sourceComponent: URLFetchSheetView {
            fetches: root.urlFetches
            isDarkMode: root.isDarkMode
            onClosed: root.showURLFetchSheet = false
            Component.onCompleted: open()
        }
    }
}
