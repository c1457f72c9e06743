import QtQuick
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Core

// The messages of the current conversation, top to bottom. While an answer
// streams, the question that started it stays at the top with room below it
// (a bottom margin that shrinks as the answer grows), so the growing text
// never moves what is on screen; when the answer ends the margin is trimmed
// to what is visible rather than dropped, so nothing moves then either.
// A conversation switch hides the list until it sits at its end, then fades
// it in. A streaming refresh changes one row's roles, never the list.
ListView {
    id: list

    required property ChatViewModel viewModel
    property bool isDarkMode: false
    property bool isTablet: false

    readonly property bool isLoading: viewModel.isLoading
    // Messages before this index are outside the prompt window.
    readonly property int archivedStart: Math.max(0, count - SettingsManager.maxMessages)
    // Measured with originY, which rows of different heights move.
    readonly property real distanceFromEnd: originY + contentHeight + bottomMargin - (contentY + height)
    // Near the last row's end; the room kept below a question is blank and
    // does not count, so a conversation that fits is always at its bottom.
    readonly property bool isAtBottom: count === 0 || originY + contentHeight - (contentY + height) <= 150

    // The view shows the conversation's end and keeps showing it while rows
    // settle (formulas, pictures) or the window changes size; the user
    // scrolling away ends it, coming back to the end starts it again.
    property bool followsEnd: false
    property bool keepingEnd: false
    // Otherwise the message at the top of the view, and how far into it
    // the view starts, are kept across a change of size.
    property int anchorIndex: -1
    property real anchorOffset: 0

    // The question of the running answer is held at the top.
    property bool userMessageMode: false
    // Message ids that already had a row in this conversation.
    property var shownIds: ({})
    property string shownChatId
    property int lastCount: 0

    // Find: the query every row marks, and the current match (its row and
    // which of that message's matches it is).
    property string findQuery
    property int findRow: -1
    property int findOccurrence: -1

    // The keyboard's message: the one the arrows have reached, ringed while
    // the list itself has the keyboard, whose buttons Tab goes through and
    // whose menu the Menu key opens. Kept here, not in currentIndex: setting
    // that moves the view.
    property int keyIndex: -1
    readonly property bool ringsMessage: activeFocus && Window.activeFocusItem === list

    objectName: "messageList"
    Accessible.role: Accessible.List
    Accessible.name: "Messages"
    // Tab reaches the list; the arrows go from message to message, the page
    // keys scroll.
    activeFocusOnTab: true
    Keys.onPressed: event => handleKey(event)
    FocusRing {
        parent: list
        // A click never gives the list the keyboard; Tab does. With messages
        // the ring is the keyboard message's.
        shown: list.ringsMessage && list.count === 0
        inset: 1
        radius: 0
    }

    // Keys pressed in the list, or in a message's control and not taken there.
    function handleKey(event) {
        const focused = Window.activeFocusItem
        // A field being edited keeps its own arrows and keys.
        const inText = focused !== list && focused && focused.cursorPosition !== undefined
                       && focused.readOnly !== true
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0
        const from = keyIndex >= 0 && keyIndex < count ? keyIndex : -1
        // Alt+Left/Right switch the versions of the message the keyboard is on.
        if ((event.modifiers & Qt.AltModifier) && (event.key === Qt.Key_Left || event.key === Qt.Key_Right)) {
            if (inText)
                return
            const at = rowIndexOf(focused)
            if (at >= 0)
                showVersion(at, event.key === Qt.Key_Left ? -1 : 1)
            event.accepted = true
            return
        }
        switch (event.key) {
        case Qt.Key_Up:
        case Qt.Key_Left:
            if (inText)
                return
            moveKeyMessage(from < 0 ? lastShownIndex() : from - 1)
            break
        case Qt.Key_Down:
        case Qt.Key_Right:
            if (inText)
                return
            moveKeyMessage(from < 0 ? lastShownIndex() : from + 1)
            break
        case Qt.Key_Home:
            if (inText)
                return
            moveKeyMessage(0)
            break
        case Qt.Key_End:
            if (inText)
                return
            if (count > 0) {
                takeKeyboard(Qt.OtherFocusReason)
                keyIndex = count - 1
                scrollToBottom()
            }
            break
        case Qt.Key_PageUp:
            contentY = Math.max(originY, contentY - height * 0.9)
            break
        case Qt.Key_PageDown:
            contentY = Math.min(originY + contentHeight + bottomMargin - height, contentY + height * 0.9)
            break
        // Tab from the list itself (from inside it comes by the router below).
        case Qt.Key_Tab:
            tabFrom(focused, true)
            break
        case Qt.Key_Backtab:
            tabFrom(focused, false)
            break
        case Qt.Key_Menu:
        case Qt.Key_F10:
            if (event.key === Qt.Key_F10 && !shift)
                return
            openKeyMessageMenu()
            break
        default:
            return
        }
        event.accepted = true
    }

    // The list is a focus scope: made active again it gives the keyboard
    // back to whatever inside it last had it. The list itself takes it.
    function takeKeyboard(reason) {
        for (let guard = 0; guard < 100; ++guard) {
            const focused = Window.activeFocusItem
            if (!focused || focused === list || !isInside(focused))
                break
            focused.focus = false
        }
        list.forceActiveFocus(reason)
    }

    function keyRow() {
        return keyIndex >= 0 && keyIndex < count ? itemAtIndex(keyIndex) : null
    }

    // The message at the bottom of what is shown (the blank room below a
    // question aside): where the reading is when the keyboard arrives.
    function lastShownIndex() {
        for (let y = contentY + height - 1; y > contentY; y -= 16) {
            const index = indexAt(width / 2, y)
            if (index >= 0)
                return index
        }
        return count - 1
    }

    function rowInView(row) {
        return row && row.y < contentY + height && row.y + row.height > contentY
    }

    function moveKeyMessage(index) {
        if (count === 0)
            return
        takeKeyboard(Qt.OtherFocusReason)
        keyIndex = Math.max(0, Math.min(count - 1, index))
        showKeyMessage()
    }

    // The keyboard message is brought into view (its top first when it is
    // taller than the view), made first if it was not (positioned twice: the
    // first stops short by the estimate of rows not yet made).
    function showKeyMessage() {
        settle.stop()
        userMessageMode = false
        positionViewAtIndex(keyIndex, ListView.Contain)
        positionViewAtIndex(keyIndex, ListView.Contain)
    }

    // A control in a row would otherwise take Tab itself, on to whatever
    // was made after it.
    TabKeyRouter {
        within: list
        onTabPressed: forward => list.tabFrom(list.Window.activeFocusItem, forward)
    }

    // Once the control that took the keyboard knows why it did.
    onActiveFocusChanged: if (activeFocus) Qt.callLater(keyboardArrived)
    function keyboardArrived() {
        const focused = Window.activeFocusItem
        // Shift+Tab from below lands on the last control in Qt's order,
        // somewhere in whichever rows happen to be made: the list itself
        // takes it instead.
        if (focused !== list && isInside(focused) && focused.focusReason === Qt.BacktabFocusReason)
            takeKeyboard(Qt.BacktabFocusReason)
        // The keyboard starts at the message in view.
        if (Window.activeFocusItem === list && count > 0 && !rowInView(keyRow()))
            keyIndex = lastShownIndex()
    }

    // The controls of a message the keyboard can go to, in reading order.
    // What lies in a part of a long answer culled from drawing counts as
    // there.
    function keyControls(row) {
        const out = []
        const walk = (item, shown) => {
            if (!item || (shown && item.visible === false) || item.enabled === false)
                return
            if (item.activeFocusOnTab === true) {
                out.push(item)
                return
            }
            const inside = shown && item.culled !== true
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i], inside)
        }
        if (!row)
            return out
        walk(row, true)
        const at = item => item.mapToItem(row, 0, 0)
        out.sort((a, b) => {
            const pa = at(a)
            const pb = at(b)
            return Math.abs(pa.y - pb.y) > 4 ? pa.y - pb.y : pa.x - pb.x
        })
        return out
    }

    function isInside(item) {
        for (let p = item; p; p = p.parent) {
            if (p === list)
                return true
        }
        return false
    }

    // The row of a control inside the list, else the keyboard message's;
    // -1 with neither.
    function rowIndexOf(focused) {
        for (let p = focused; p && p !== list; p = p.parent) {
            if (p.parent === contentItem && p.index !== undefined)
                return p.index
        }
        return keyIndex >= 0 && keyIndex < count ? keyIndex : -1
    }

    // Another version of the message at index, and the path below it; the
    // keyboard stays on that message (its rows below are new).
    function showVersion(index, step) {
        if (index < 0 || index >= count || !viewModel.canSwitchVersion(index))
            return
        const hadKeyboard = Window.activeFocusItem && isInside(Window.activeFocusItem)
        viewModel.showVersion(index, step)
        shownAtOnce(index)
        keyIndex = index
        if (hadKeyboard)
            keepKeyboard()
    }

    function deleteVersion(index) {
        const hadKeyboard = Window.activeFocusItem && isInside(Window.activeFocusItem)
        viewModel.deleteVersion(index)
        shownAtOnce(index)
        if (index < count)
            keyIndex = index
        if (hadKeyboard)
            keepKeyboard()
    }

    // The rows of a path switched to are there at once, not faded in, and
    // the view stays at the message switched (no scroll to a new end).
    function shownAtOnce(from) {
        lastCount = count
        for (let i = Math.max(0, from); i < count; ++i)
            shownIds[messages.idAt(i)] = true
    }

    // The control that had the keyboard may have gone with its row: the list
    // takes it, ringing the message.
    function keepKeyboard() {
        const focused = Window.activeFocusItem
        if (!focused || !isInside(focused) || !focused.visible)
            takeKeyboard(Qt.OtherFocusReason)
    }

    // Tab goes from the list into the keyboard message's controls and on
    // through them, then out of the list; Shift+Tab the way back.
    function tabFrom(focused, forward) {
        // A control reached some other way makes its message the keyboard's.
        for (let p = focused; p && p !== list; p = p.parent) {
            if (p.parent === contentItem && p.index !== undefined) {
                keyIndex = p.index
                break
            }
        }
        const controls = keyControls(keyRow())
        const at = focused === list ? -1 : controls.indexOf(focused)
        if (forward) {
            if (at + 1 < controls.length) {
                focusControl(controls[at + 1], Qt.TabFocusReason)
                return
            }
            let next = list.nextItemInFocusChain(true)
            for (let guard = 0; next && next !== list && isInside(next) && guard < 10000; ++guard)
                next = next.nextItemInFocusChain(true)
            if (next && next !== list)
                next.forceActiveFocus(Qt.TabFocusReason)
        } else if (focused === list || at < 0) {
            if (focused !== list) {
                takeKeyboard(Qt.BacktabFocusReason)
                return
            }
            let previous = list.nextItemInFocusChain(false)
            for (let guard = 0; previous && previous !== list && isInside(previous) && guard < 10000; ++guard)
                previous = previous.nextItemInFocusChain(false)
            if (previous && previous !== list)
                previous.forceActiveFocus(Qt.BacktabFocusReason)
        } else if (at > 0) {
            focusControl(controls[at - 1], Qt.BacktabFocusReason)
        } else {
            takeKeyboard(Qt.BacktabFocusReason)
        }
    }

    // A control of a long message may lie outside the view: the view moves
    // to it first.
    function focusControl(control, reason) {
        const top = control.mapToItem(contentItem, 0, 0).y
        if (top < contentY + 8)
            contentY = Math.max(originY, top - 24)
        else if (top + control.height > contentY + height - 8)
            contentY = Math.min(originY + contentHeight + bottomMargin - height, top + control.height - height + 24)
        control.forceActiveFocus(reason)
    }

    function openKeyMessageMenu() {
        const row = keyRow()
        const message = row ? messageViewIn(row) : null
        if (message)
            message.openContextMenu()
    }
    clip: true
    cacheBuffer: Math.max(height, 400) * 2
    reuseItems: false
    boundsBehavior: Flickable.StopAtBounds
    verticalLayoutDirection: ListView.TopToBottom
    ScrollBar.vertical: ScrollBar {}

    model: MessageListModel {
        id: messages
        controller: list.viewModel
    }

    delegate: MessageRow {}

    // --- rows

    function firstAppearance(messageId) {
        if (shownIds[messageId])
            return false
        shownIds[messageId] = true
        return true
    }

    // A row above the visible area that changes height would push every
    // visible row; the view is moved by the same amount instead. The first
    // row Qt made is left alone: Qt already compensates for it.
    function rowHeightChanged(row, previousHeight) {
        const delta = row.height - previousHeight
        if (delta === 0 || moving || dragging)
            return
        if (row.y + previousHeight <= contentY && itemAtIndex(row.index - 1))
            contentY += delta
        if (row.isLast)
            updateMargin()
        if (followsEnd)
            Qt.callLater(keepEnd)
    }

    // --- keeping the end, or the top message, in view

    function keepEnd() {
        if (!followsEnd || userMessageMode || moving || dragging || count === 0)
            return
        // The blank room below a question gives way first; only then does
        // the view move.
        if (bottomMargin > 0)
            trimMargin()
        if (distanceFromEnd > 0.5) {
            // The view's own move, which may stop short of a row still
            // growing: it does not end the following.
            keepingEnd = true
            positionViewAtEnd()
            keepingEnd = false
        }
    }

    function rememberAnchor() {
        if (settle.running || count === 0)
            return
        const index = indexAt(width / 2, contentY + 1)
        const item = index >= 0 ? itemAtIndex(index) : null
        anchorIndex = index
        anchorOffset = item ? contentY - item.y : 0
    }

    function sizeChanged() {
        if (count === 0)
            return
        if (userMessageMode) {
            updateMargin()
            return
        }
        // The room kept below a finished answer was measured for the old size.
        bottomMargin = 0
        if (followsEnd) {
            settle.target = "bottom"
        } else if (anchorIndex >= 0) {
            settle.target = "anchor"
        } else {
            return
        }
        reposition()
        settle.restart()
    }

    // --- the streaming margin

    function contentEnd() {
        const last = itemAtIndex(count - 1)
        return last ? last.y + last.height : originY + contentHeight
    }

    function updateMargin() {
        if (!userMessageMode)
            return
        const question = itemAtIndex(count - 2)
        if (!question) {
            bottomMargin = height
            return
        }
        bottomMargin = Math.max(0, height - (contentEnd() - question.y))
    }

    // What is on screen stays where it is; the margin only shrinks from here
    // as the user scrolls up.
    function trimMargin() {
        bottomMargin = Math.max(0, contentY + height - (originY + contentHeight))
    }

    onContentYChanged: {
        if (!userMessageMode && bottomMargin > 0)
            bottomMargin = Math.min(bottomMargin, Math.max(0, contentY + height - (originY + contentHeight)))
        // A move of the view's own (a jump, a search result) counts like
        // the user's.
        if (!settle.running && !moving && !userMessageMode && !keepingEnd)
            followsEnd = distanceFromEnd <= 0.5
        rememberAnchor()
    }
    onHeightChanged: sizeChanged()
    onWidthChanged: sizeChanged()

    // --- scrolling

    function scrollToBottom() {
        if (count === 0)
            return
        userMessageMode = false
        bottomMargin = 0
        // Settling from the start: the jump's own moves, which may stop
        // short, do not end the following it starts.
        settle.target = "bottom"
        settle.restart()
        followsEnd = true
        // Twice: the first call stops short by the estimate of rows not yet made.
        positionViewAtEnd()
        positionViewAtEnd()
    }

    function scrollToUserMessage() {
        if (count < 2) {
            scrollToBottom()
            return
        }
        userMessageMode = true
        followsEnd = false
        updateMargin()
        positionViewAtIndex(count - 2, ListView.Beginning)
        positionViewAtIndex(count - 2, ListView.Beginning)
        settle.target = "question"
        settle.restart()
    }

    function reposition() {
        if (settle.target === "bottom") {
            positionViewAtEnd()
        } else if (settle.target === "question" && count >= 2) {
            updateMargin()
            positionViewAtIndex(count - 2, ListView.Beginning)
        } else if (settle.target === "anchor" && anchorIndex >= 0 && anchorIndex < count) {
            positionViewAtIndex(anchorIndex, ListView.Beginning)
            const item = itemAtIndex(anchorIndex)
            if (item)
                contentY = Math.max(originY, Math.min(item.y + anchorOffset, originY + contentHeight - height))
        }
    }

    // Rows settle their heights over a few turns (formulas, pictures); the
    // position is taken again until it holds, then a hidden list fades in.
    Timer {
        id: settle
        property string target
        property int rounds: 0
        property real lastY: NaN
        interval: 50
        repeat: true
        onRunningChanged: if (running) { rounds = 0; lastY = NaN }
        onTriggered: {
            list.reposition()
            rounds += 1
            const stable = list.contentY === lastY
            lastY = list.contentY
            if ((stable && rounds >= 2) || rounds >= 6) {
                stop()
                if (list.opacity < 1)
                    fadeIn.start()
                list.rememberAnchor()
            }
        }
    }

    OpacityAnimator {
        id: fadeIn
        target: list
        from: 0
        to: 1
        duration: 200
        easing.type: Easing.InQuad
    }

    // --- find

    // Brings the current match into view: its row is made if it was not
    // (positioned twice: the first stops short by the estimate of rows not
    // yet made), then the view moves to the match itself, a third down.
    function showFindMatch() {
        const row = findRow
        if (row < 0 || row >= count)
            return
        settle.stop()
        userMessageMode = false
        positionViewAtIndex(row, ListView.Contain)
        positionViewAtIndex(row, ListView.Contain)
        const item = itemAtIndex(row)
        const message = item ? messageViewIn(item) : null
        const rect = message ? message.findCurrentRect() : null
        if (!rect)
            return
        const top = message.mapToItem(contentItem, rect.x, rect.y).y
        if (top >= contentY + 24 && top + rect.height <= contentY + height - 24)
            return
        const end = originY + contentHeight + bottomMargin - height
        contentY = Math.max(originY, Math.min(top - height / 3, end))
    }

    function messageViewIn(item) {
        if (item.objectName === "messageView")
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = messageViewIn(item.children[i])
            if (found)
                return found
        }
        return null
    }

    // --- what the controller and the conversation ask for

    function conversationShown() {
        shownIds = ({})
        keyIndex = -1
        shownChatId = viewModel.currentChatId
        lastCount = count
        userMessageMode = false
        bottomMargin = 0
        viewModel.isScrollInteractionActive = false
        if (count > 0) {
            opacity = 0
            scrollToBottom()
        } else {
            opacity = 1
        }
    }

    function handleCountChange() {
        if (viewModel.currentChatId !== shownChatId) {
            conversationShown()
            return
        }
        const old = lastCount
        lastCount = count
        if (count <= old)
            return
        let hasUser = false
        for (let i = old; i < count; ++i)
            hasUser = hasUser || messages.roleAt(i) === "user"
        if (old > 0 && !hasUser)
            return
        viewModel.isScrollInteractionActive = false
        if (hasUser && viewModel.isLoading)
            scrollToUserMessage()
        else
            scrollToBottom()
    }

    // Both rows of a sent message arrive in one turn; act once on both.
    onCountChanged: {
        if (keyIndex >= count)
            keyIndex = count - 1
        Qt.callLater(handleCountChange)
    }

    Connections {
        target: list.viewModel
        function onCurrentChatIdChanged() {
            if (list.viewModel.currentChatId === list.shownChatId)
                return
            // Hidden at once, before a frame can show the list unpositioned.
            list.opacity = 0
            Qt.callLater(list.conversationShown)
        }
        function onScrollToBottomTriggerChanged() {
            list.viewModel.isScrollInteractionActive = false
            list.scrollToBottom()
        }
        function onScrollToUserMessageTriggerChanged() {
            list.viewModel.isScrollInteractionActive = false
            Qt.callLater(list.scrollToUserMessage)
        }
        function onIsLoadingChanged() {
            if (!list.viewModel.isLoading && list.userMessageMode) {
                list.userMessageMode = false
                list.trimMargin()
                // An answer that ended on screen stays in view as its rows
                // settle.
                list.followsEnd = list.distanceFromEnd <= 0.5
            }
        }
    }

    onIsAtBottomChanged: viewModel.isAtBottom = isAtBottom

    onMovementStarted: {
        settle.stop()
        followsEnd = false
        viewModel.isScrollInteractionActive = true
    }
    onMovementEnded: {
        interactionEnd.restart()
        followsEnd = !userMessageMode && originY + contentHeight - (contentY + height) <= 0.5
        rememberAnchor()
    }
    Timer {
        id: interactionEnd
        interval: 300
        onTriggered: list.viewModel.isScrollInteractionActive = false
    }

    Component.onCompleted: conversationShown()

    // An empty conversation.
    WelcomeView {
        parent: list
        visible: list.count === 0
        width: list.width
        y: 16
    }
}
