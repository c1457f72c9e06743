import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// One message of the conversation: a user bubble, or an answer with its
// reasoning box, web-search and page-fetch boxes, rendered content, error box
// and footer. It opens its own sheets and edits a user message in place; what
// changes the conversation is reported as signals for the screen to carry out.
Item {
    id: root

    // The message (the message list's roles). Its texts, and what the view
    // derives from them, live in C++ (see MessageContentState): a refresh
    // of a streaming answer copies nothing into the script engine.
    property alias role: messageState.role
    property alias content: messageState.content
    property alias thoughts: messageState.thoughts
    property alias hasThoughts: messageState.hasThoughts
    property alias isThinking: messageState.isThinking
    property string streamError
    property bool isRequestError: false
    property var generationTimeSeconds: undefined
    // "Stopped" or "Interrupted" under an answer that ended before the model
    // finished it; empty otherwise.
    property string endReasonLine
    property alias contentChunks: messageState.contentChunks
    // Where a list row hands the texts over without a binding (see
    // MessageRowItem).
    readonly property alias contentState: messageState
    property var thinkingChunks: []
    property string webSearchStatus
    property string webSearchQuery
    property string webSearchReason
    property var webSearchSources: []
    property var urlFetches: []
    property var attachments: []

    property int messageIndex: 0
    property alias isLastMessage: messageState.isLastMessage
    // True only while a generation runs.
    property alias isLoading: messageState.isLoading
    property bool isDarkMode: false
    // The controller's published summaries and edit request.
    property string thinkingSummary
    property string webSearchSummary
    property var editRequestedForMessageIndex: undefined
    // Find in the conversation: matches of findQuery are marked in the text
    // shown; the one numbered findCurrent (from 0, in reading order; -1:
    // none here) stands out.
    property string findQuery
    property int findCurrent: -1
    // Where the message stands among its versions, and whether they are
    // locked (an answer arriving into one of them); the model that wrote an
    // answer.
    property int versionNumber: 1
    property int versionCount: 1
    property bool versionsLocked: false
    property string modelName
    // An answer is arriving somewhere in the conversation: nothing else
    // changes it until the answer ends.
    property bool conversationBusy: false

    signal regenerateRequested(int index)     // regenerateMessage(at:)
    signal regenerateLastRequested            // regenerateLastResponse()
    // The attachments named in removedAttachmentIds stay with the old version only.
    signal editRequested(int index, string newContent, var removedAttachmentIds)
    signal versionStepRequested(int step)
    // The screen answers with confirmDeleteVersion(how many messages go).
    signal deleteVersionAsked
    signal deleteVersionRequested(int index)
    signal editRequestHandled                 // reset the controller's edit request
    // The in-place editor closed (saved or cancelled) while it had the
    // keyboard: the keyboard has nowhere left to be here.
    signal editClosed
    signal imageTapped(string attachmentId)

    readonly property bool isUser: role === "user"
    readonly property bool streamsHere: isLoading && isLastMessage
    // The end of the answer arriving here is out of sight (its chunk views
    // say so).
    readonly property bool answerEndOutOfView: streamsHere && chunkEndOutOfView
    property bool chunkEndOutOfView: false
    property alias contentCase: messageState.contentCase
    property alias parsed: messageState.parsed
    readonly property bool hasVersions: versionCount > 1
    // An answer with versions keeps its switcher while the footer's buttons wait.
    readonly property bool showsFooter: !isUser && (messageState.showsFooter || hasVersions)

    // View state.
    property bool isEditMode: false
    property string editedContent
    property var removedAttachmentIds: []
    property bool showLongMessageSheet: false
    property bool showRawContentModal: false
    property bool showSourcesSheet: false
    property bool showThoughtsSheet: false
    property bool showURLFetchSheet: false

    implicitHeight: column.implicitHeight

    MessageContentState {
        id: messageState
    }

    // A message changed under its editor leaves edit mode.
    Connections {
        target: messageState
        enabled: root.isEditMode
        function onContentChanged() {
            root.isEditMode = false
            root.editedContent = ""
        }
    }
    onEditRequestedForMessageIndexChanged: takeEditRequest()
    Component.onCompleted: {
        takeEditRequest()
        if (findCurrent >= 0)
            findMarking.restart()
    }
    // Once the views inside have taken the new query and counted.
    onFindCurrentChanged: findMarking.restart()
    onFindQueryChanged: findMarking.restart()
    Timer {
        id: findMarking
        interval: 0
        onTriggered: root.markFindCurrent()
    }

    // The views holding shown text, in reading order; each counts and marks
    // its own matches.
    function findTargets() {
        const out = []
        // A chunk far outside the window is hidden, not gone: what is inside
        // it counts as shown.
        const walk = (item, shown) => {
            if (!item || (shown && item.visible === false))
                return
            if (item.findMatchCount !== undefined && item.findCurrent !== undefined) {
                out.push(item)
                return
            }
            const inside = shown && item.culled !== true
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i], inside)
        }
        walk(contentBlock, true)
        return out
    }

    // Marks the current match in the view holding it; returns that view.
    function markFindCurrent() {
        let k = findQuery.length > 0 ? findCurrent : -1
        let found = null
        const targets = findTargets()
        for (let i = 0; i < targets.length; ++i) {
            const target = targets[i]
            if (k >= 0 && k < target.findMatchCount) {
                target.findCurrent = k
                found = target
                k = -1
            } else {
                if (k >= 0)
                    k -= target.findMatchCount
                target.findCurrent = -1
            }
        }
        return found
    }

    // The current match's rectangle in this view, or null.
    function findCurrentRect() {
        const target = markFindCurrent()
        const r = target ? target.findCurrentRect() : null
        return r ? target.mapToItem(root, r.x, r.y, r.width, r.height) : null
    }

    // Every message has a context menu: right click, long press, or the
    // Menu key while the keyboard is in the message.
    function openContextMenu(x, y) {
        if (!messageState.hasContent || root.isEditMode)
            return
        const menu = root.isUser ? userMenu : answerMenu
        if (x === undefined)
            menu.popup(bubble, 0, 0)
        else
            menu.popup(bubble, x, y)
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            openContextMenu()
            event.accepted = true
        }
    }

    function takeEditRequest() {
        if (editRequestedForMessageIndex === messageIndex && isUser) {
            startEdit()
            editRequestHandled()
        }
    }

    function startEdit() {
        editedContent = content
        removedAttachmentIds = []
        isEditMode = true
    }

    // What an edit keeps of the message's attachments.
    function keptAttachments() {
        return attachments.filter(a => removedAttachmentIds.indexOf(a.id) < 0)
    }

    function saveEdit() {
        if (editedContent.trim().length === 0 && keptAttachments().length === 0)
            return
        // Asked first: the edit may close the editor before it returns.
        const hadKeyboard = holdsKeyboard()
        editRequested(messageIndex, editedContent, removedAttachmentIds)
        isEditMode = false
        if (hadKeyboard)
            editClosed()
    }

    function cancelEdit() {
        const hadKeyboard = holdsKeyboard()
        isEditMode = false
        editedContent = content
        removedAttachmentIds = []
        if (hadKeyboard)
            editClosed()
    }

    function holdsKeyboard() {
        for (let item = Window.activeFocusItem; item; item = item.parent) {
            if (item === root)
                return true
        }
        return false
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
            readonly property bool padded: root.isUser && messageState.hasContent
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

            // Above the text, so that a right click or long press opens the
            // menu even where the text takes the press (to select): these
            // handlers only watch, they take nothing from the views below.
            Item {
                anchors.fill: parent
                z: 1
                enabled: messageState.hasContent && !root.isEditMode

                PointHandler {
                    id: rightPress
                    property point at
                    acceptedButtons: Qt.RightButton
                    onActiveChanged: {
                        if (active)
                            at = point.position
                        else
                            root.openContextMenu(at.x, at.y)
                    }
                }
                PointHandler {
                    id: press
                    property point at
                    onActiveChanged: {
                        if (active) {
                            at = point.position
                            longPress.restart()
                        } else {
                            longPress.stop()
                        }
                    }
                    onPointChanged: {
                        const dx = point.position.x - at.x
                        const dy = point.position.y - at.y
                        if (dx * dx + dy * dy > 100)
                            longPress.stop()
                    }
                }
                Timer {
                    id: longPress
                    interval: Qt.styleHints.mousePressAndHoldInterval
                    onTriggered: root.openContextMenu(press.at.x, press.at.y)
                }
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
                            y: messageState.hasContent || root.hasThoughts ? 8 : 0
                            width: parent.width
                            errorMessage: root.streamError
                            isDarkMode: root.isDarkMode
                            isRequestError: root.isRequestError
                            canRegenerate: root.isLastMessage
                            onRegenerate: root.regenerateLastRequested()
                        }
                    }
                }

                Text {
                    objectName: "endReasonLine"
                    visible: !root.isUser && root.endReasonLine.length > 0
                    width: parent.width
                    topPadding: 4
                    text: root.endReasonLine
                    textFormat: Text.PlainText
                    color: Theme.primary(root.isDarkMode, 0.5)
                    font.pixelSize: 12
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

        // A question's versions are switched under its bubble, at its edge.
        Loader {
            objectName: "userVersionLine"
            active: root.isUser && root.hasVersions && !root.isEditMode
            visible: active
            anchors.right: parent.right
            sourceComponent: switcher
        }
    }

    // "Copy" takes the text as shown (no Markdown syntax, citations as
    // their labels, formulas as their source); "Copy as Markdown" the
    // message as written, citations as plain links.
    Menu {
        id: userMenu
        objectName: "userMenu"
        palette.window: root.isDarkMode ? "#2C2C2E" : "#FFFFFF"
        MenuEntry {
            objectName: "resendItem"
            text: "Resend"
            enabled: !root.isLoading
            onTriggered: root.regenerateRequested(root.messageIndex)
        }
        MenuEntry {
            objectName: "copyTextItem"
            text: "Copy"
            onTriggered: root.copyText()
        }
        MenuEntry {
            objectName: "copyMarkdownItem"
            text: "Copy as Markdown"
            onTriggered: Pasteboard.copy(root.content)
        }
        MenuEntry {
            text: "Edit"
            onTriggered: root.startEdit()
        }
        DeleteVersionEntry {}
    }
    Menu {
        id: answerMenu
        objectName: "answerMenu"
        palette.window: root.isDarkMode ? "#2C2C2E" : "#FFFFFF"
        MenuEntry {
            objectName: "copyTextItem"
            text: "Copy"
            onTriggered: root.copyText()
        }
        MenuEntry {
            objectName: "copyMarkdownItem"
            text: "Copy as Markdown"
            onTriggered: Pasteboard.copy(root.content)
        }
        DeleteVersionEntry {}
    }

    component DeleteVersionEntry: MenuEntry {
        objectName: "deleteVersionItem"
        text: "Delete This Version"
        visible: root.hasVersions
        height: visible ? implicitHeight : 0
        enabled: !root.conversationBusy
        onTriggered: root.deleteVersionAsked()
    }

    // Called with how many messages deleting the version shown takes.
    function confirmDeleteVersion(count) {
        if (count <= 0)
            return
        deleteVersionAlert.deletionCount = count
        deleteVersionAlert.open()
    }

    DeleteVersionAlert {
        id: deleteVersionAlert
        objectName: "deleteVersionAlert"
        isDarkMode: root.isDarkMode
        onConfirmed: root.deleteVersionRequested(root.messageIndex)
    }

    // A menu opened from the keyboard gives it back where it was.
    PopupFocus {
        popup: userMenu
    }
    PopupFocus {
        popup: answerMenu
    }

    function copyText() {
        Pasteboard.copy(ShownText.ofMessage(root.role, root.content, root.hasThoughts))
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
                isExpanded: root.showThoughtsSheet
                onTapped: root.showThoughtsSheet = true
            }
            Loader { active: messageState.hasContent; visible: active; width: parent.width; sourceComponent: answer }
        }
    }

    Component {
        id: inlineReasoning
        Column {
            spacing: 4
            readonly property bool closed: root.parsed.closed
            CollapsibleThinkingBox {
                width: parent.width
                thinkingText: root.parsed.reasoning
                isDarkMode: root.isDarkMode
                isStreaming: root.streamsHere && !parent.closed
                thinkingSummary: root.isLastMessage && !parent.closed ? root.thinkingSummary : ""
                isExpanded: root.showThoughtsSheet
                onTapped: root.showThoughtsSheet = true
            }
            Loader {
                active: root.parsed.remainder.length > 0
                visible: active
                width: parent.width
                sourceComponent: LaTeXMarkdownView {
                    content: root.parsed.remainder
                    isDarkMode: root.isDarkMode
                    findQuery: root.findQuery
                }
            }
        }
    }

    Component {
        id: longMessage
        LongMessageAttachmentView {
            objectName: "longMessageCard"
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
            findQuery: root.findQuery
        }
    }

    Component {
        id: editor
        UserMessageEditView {
            isDarkMode: root.isDarkMode
            attachments: root.keptAttachments()
            onRemoveAttachment: id => root.removedAttachmentIds = root.removedAttachmentIds.concat([id])
            text: root.editedContent
            onTextChanged: root.editedContent = text
            onSave: root.saveEdit()
            onCancel: root.cancelEdit()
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
            sourceComponent: messageState.hasChunks ? chunked : whole
            Component {
                id: chunked
                ChunkedContentView {
                    chunks: root.contentChunks
                    isDarkMode: root.isDarkMode
                    isStreaming: root.streamsHere
                    findQuery: root.findQuery
                    onEndOutOfViewChanged: root.chunkEndOutOfView = endOutOfView
                    // A view made again (an answer regenerated) starts from its own word.
                    Component.onCompleted: root.chunkEndOutOfView = endOutOfView
                }
            }
            Component {
                id: whole
                LaTeXMarkdownView {
                    content: root.content
                    isDarkMode: root.isDarkMode
                    isStreaming: root.streamsHere
                    findQuery: root.findQuery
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
                Loader {
                    active: root.hasVersions
                    visible: active
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: switcher
                }
                SourcesButton {
                    objectName: "sourcesButton"
                    visible: root.webSearchSources.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    sources: root.webSearchSources
                    isDarkMode: root.isDarkMode
                    isExpanded: root.showSourcesSheet
                    onClicked: root.showSourcesSheet = true
                }
                FooterButton {
                    objectName: "copyButton"
                    visible: messageState.showsFooter
                    symbol: "doc.on.doc"
                    Accessible.name: "Copy Text"
                    onClicked: root.showRawContentModal = true
                }
                FooterButton {
                    objectName: "regenerateButton"
                    // Under every answer: a new version of it, the old one kept.
                    visible: messageState.showsFooter && !root.conversationBusy && root.messageIndex >= 1
                    symbol: "arrow.clockwise"
                    Accessible.name: "Regenerate"
                    onClicked: root.regenerateRequested(root.messageIndex - 1)
                }
            }
            Text {
                objectName: "disclaimer"
                visible: root.isLastMessage && messageState.showsFooter
                text: "AI can make mistakes. Verify important information."
                color: Theme.primary(root.isDarkMode, 0.35)
                font.pixelSize: 11
            }
        }
    }

    Component {
        id: switcher
        VersionSwitcher {
            objectName: "versionSwitcher"
            number: root.versionNumber
            count: root.versionCount
            locked: root.versionsLocked
            modelName: root.isUser ? "" : root.modelName
            isDarkMode: root.isDarkMode
            onStepRequested: step => root.versionStepRequested(step)
        }
    }

    component FooterButton: PressableButton {
        id: footerButton
        property string symbol
        implicitWidth: 32
        implicitHeight: 32
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: clicked()
        FocusRing {}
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
