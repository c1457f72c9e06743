import QtQuick
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Core

// The chat screen: a top bar (menu, title, new conversation) over the
// conversation screen, with the conversation history beside it on wide
// windows and as a drawer over it on narrow ones, and the image viewer over
// everything. Holds the composer's text and the sidebar's state, and the
// saved history's switch, its questions and its notices.
FocusScope {
    id: root

    required property ChatViewModel viewModel
    property bool isDarkMode: false
    property var settings: SettingsManager
    // The composer's text (its field's own); emptied when a new conversation
    // starts.
    property alias messageText: chatList.messageText

    readonly property real sidebarWidth: 300
    readonly property bool isTablet: width >= 700
    // The side column of wide windows opens at start and stays as the user
    // leaves it; the drawer of narrow windows starts closed.
    property bool columnOpen: true
    readonly property bool isSidebarOpen: isTablet ? columnOpen : drawer.isOpen
    readonly property alias dragOffset: drawer.dragOffset
    readonly property bool canCreateNewChat: chatRows.currentMessageCount > 0
    // The saved conversations (null when the app keeps none).
    readonly property var history: viewModel.history ? viewModel.history : null

    // The keyboard focus goes back where it was once the image viewer
    // closes, whoever closes it. `viewerOpen` follows the controller's flag
    // but turns false only once the focus is back, so the moves of the focus
    // while the viewer comes and goes are not taken for the user's.
    property Item focusBeforeViewer: null
    property bool viewerOpen: false
    readonly property Item activeFocusItem: Window.activeFocusItem
    onActiveFocusItemChanged: {
        if (!viewerOpen && !viewModel.showImageViewer)
            focusBeforeViewer = activeFocusItem
    }
    Connections {
        target: root.viewModel
        function onImageViewerChanged() {
            if (root.viewModel.showImageViewer) {
                root.viewerOpen = true
            } else if (root.viewerOpen) {
                root.viewerOpen = false
                if (root.focusBeforeViewer && root.focusBeforeViewer.visible)
                    root.focusBeforeViewer.forceActiveFocus()
            }
        }
    }

    function setSidebarOpen(open) {
        if (isTablet)
            columnOpen = open
        else
            drawer.isOpen = open
    }

    function toggleSidebar() {
        setSidebarOpen(!isSidebarOpen)
    }

    function createNewChat() {
        if (!canCreateNewChat)
            return
        const language = settings.selectedLanguage === "System" ? "" : settings.selectedLanguage
        viewModel.createNewChat(language, true)
        messageText = ""
    }

    // Coming back to the window closes the drawer of a narrow window; a
    // desktop window regains focus all the time, so the side column of a wide
    // one stays as it is.
    function windowBecameActive() {
        if (!isTablet)
            drawer.isOpen = false
        drawer.dragOffset = 0
    }

    function windowBecameInactive() {
        drawer.dragOffset = 0
    }

    function dismissImageViewer() {
        viewModel.showImageViewer = false
    }

    // Escape closes the topmost open thing; only when nothing is open does it
    // stop an answer being written. Sheets and alerts close themselves, and
    // fields that hold the focus (rename, message edit) handle it first.
    function escapePressed() {
        if (viewModel.showImageViewer) {
            dismissImageViewer()
        } else if (chatList.findOpened) {
            chatList.closeFind()
        } else if (sidebar.showDeleteAlert) {
            sidebar.deleteCancelled()
        } else if (sidebar.isEditing) {
            sidebar.cancelEditing()
        } else if (!isTablet && drawer.isOpen) {
            drawer.isOpen = false
        } else if (viewModel.isLoading) {
            viewModel.cancelGeneration()
        } else {
            return false
        }
        return true
    }

    focus: true
    Keys.onEscapePressed: event => event.accepted = root.escapePressed()

    // --- keyboard shortcuts (listed in the Keyboard Shortcuts sheet). None
    // fires while an input method is composing text, or under the image viewer.
    readonly property bool shortcutsEnabled: !viewModel.showImageViewer
                                             && !(activeFocusItem && activeFocusItem.inputMethodComposing === true)

    function openSettings() {
        showSettings = true
    }

    function openShortcuts() {
        showShortcuts = true
    }

    // The conversation search when there is one, otherwise the list itself.
    function focusConversations() {
        setSidebarOpen(true)
        sidebar.focusSearchOrList()
    }

    // Alt+Up / Alt+Down: the conversation before or after the current one in
    // the list's order.
    function switchConversation(step) {
        const id = chatRows.neighbourId(step)
        if (id.length > 0)
            viewModel.selectChat(id)
    }

    function copyLastAnswer() {
        const text = MessageText.lastAnswerText(viewModel)
        if (text.length > 0)
            Pasteboard.copy(text)
    }

    property bool showSettings: false
    property bool showShortcuts: false

    // --- the saved history's switch

    // Turning saving off asks what becomes of what was saved.
    function saveHistoryToggled(on) {
        if (!history)
            return
        if (on) {
            history.startSaving()
            return
        }
        savedAlert.turningOff = true
        savedAlert.open()
    }

    function askToDeleteSaved() {
        savedAlert.turningOff = false
        savedAlert.open()
    }

    Shortcut {
        sequences: [StandardKey.New]
        enabled: root.shortcutsEnabled
        onActivated: root.createNewChat()
    }
    Shortcut {
        sequences: ["Ctrl+,", StandardKey.Preferences]
        enabled: root.shortcutsEnabled
        onActivated: root.openSettings()
        onActivatedAmbiguously: root.openSettings()
    }
    Shortcut {
        sequences: ["Ctrl+/", "F1"]
        enabled: root.shortcutsEnabled
        onActivated: root.openShortcuts()
    }
    Shortcut {
        sequences: ["Ctrl+K", "Ctrl+Shift+F"]
        enabled: root.shortcutsEnabled
        onActivated: root.focusConversations()
    }
    Shortcut {
        sequences: [StandardKey.Find]
        enabled: root.shortcutsEnabled
        onActivated: chatList.openFind()
    }
    Shortcut {
        sequences: [StandardKey.FindNext, "F3"]
        enabled: root.shortcutsEnabled && chatList.findOpened
        onActivated: chatList.findNext()
        onActivatedAmbiguously: chatList.findNext()
    }
    Shortcut {
        sequences: [StandardKey.FindPrevious, "Shift+F3"]
        enabled: root.shortcutsEnabled && chatList.findOpened
        onActivated: chatList.findPrevious()
        onActivatedAmbiguously: chatList.findPrevious()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+C"]
        enabled: root.shortcutsEnabled
        onActivated: root.copyLastAnswer()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+R"]
        enabled: root.shortcutsEnabled && !root.viewModel.isLoading
        onActivated: root.viewModel.regenerateLastResponse()
    }
    Shortcut {
        sequences: ["Alt+Up"]
        enabled: root.shortcutsEnabled
        onActivated: root.switchConversation(-1)
    }
    Shortcut {
        sequences: ["Alt+Down"]
        enabled: root.shortcutsEnabled
        onActivated: root.switchConversation(1)
    }

    Loader {
        active: root.showSettings
        sourceComponent: SettingsSheet {
            objectName: "settingsSheet"
            isDarkMode: root.isDarkMode
            showsSavedHistory: !!root.history
            saveHistory: !!root.history && root.history.saving
            onSaveHistoryToggled: on => root.saveHistoryToggled(on)
            onDeleteSavedHistoryRequested: root.askToDeleteSaved()
            onClosed: root.showSettings = false
            Component.onCompleted: open()
        }
    }
    Loader {
        active: root.showShortcuts
        sourceComponent: ShortcutsSheet {
            objectName: "shortcutsSheet"
            isDarkMode: root.isDarkMode
            onClosed: root.showShortcuts = false
            Component.onCompleted: open()
        }
    }

    // The drawer covers the chat: while it is open the keyboard is in the
    // sidebar (the search field or the current row), and once it closes it
    // goes back to the message field, unless it is on the top bar's buttons.
    function drawerOpenChanged() {
        if (isTablet)
            return
        const focused = Window.activeFocusItem
        if (drawer.isOpen) {
            if (!sidebar.holds(focused))
                sidebar.focusSearchOrList()
        } else if (!focused || sidebar.holds(focused) || !topBar.holds(focused)) {
            viewModel.shouldFocusInput = true
        }
    }
    Connections {
        target: drawer
        function onIsOpenChanged() { root.drawerOpenChanged() }
    }

    // A window made wide while its drawer was open shows the column instead;
    // made narrow again it starts with the drawer closed.
    onIsTabletChanged: {
        if (isTablet)
            drawer.isOpen = false
    }

    readonly property bool windowActive: Window.active
    onWindowActiveChanged: windowActive ? windowBecameActive() : windowBecameInactive()

    Component.onCompleted: viewModel.shouldFocusInput = true

    ChatSidebarModel {
        id: chatRows
        controller: root.viewModel
    }

    HistorySearchModel {
        id: searchRows
        objectName: "historySearchModel"
        keeper: root.history
        query: sidebar.showsSearch ? sidebar.searchText : ""
    }

    SavedHistoryAlert {
        id: savedAlert
        objectName: "savedHistoryAlert"
        // Asked by the switch (Delete or Keep) or by the button (Delete or Cancel).
        property bool turningOff: false
        isDarkMode: root.isDarkMode
        otherText: turningOff ? "Keep" : "Cancel"
        message: turningOff ? "“Keep” stops saving and leaves them on this computer." : ""
        onDeleteChosen: {
            if (turningOff)
                root.history.stopSaving(true)
            else
                root.history.deleteSaved()
        }
        onOtherChosen: {
            if (turningOff)
                root.history.stopSaving(false)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.chatBackground(root.isDarkMode)
    }

    // --- the top bar
    Rectangle {
        id: topBar
        objectName: "topBar"
        z: 2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 44
        color: root.isDarkMode ? Theme.backgroundPrimary : "white"
        readonly property color tint: Theme.primary(root.isDarkMode)

        function holds(item) {
            for (let p = item; p; p = p.parent)
                if (p === topBar)
                    return true
            return false
        }

        PressableButton {
            id: menuButton
            objectName: "menuButton"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            // Opening the sidebar with a click leaves the keyboard focus in
            // the message field; Tab still reaches the button.
            focusPolicy: Qt.TabFocus
            Accessible.name: root.isSidebarOpen ? "Close Conversation List" : "Open Conversation List"
            onClicked: root.toggleSidebar()
            FocusRing {}
            contentItem: Item {
                MenuToXButton {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    isX: root.isSidebarOpen
                    color: topBar.tint
                }
            }
        }

        Text {
            objectName: "topBarTitle"
            anchors.centerIn: parent
            text: "Quorvel"
            color: topBar.tint
            font.pixelSize: 17
            font.weight: Font.DemiBold
            opacity: root.isSidebarOpen ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
            }
        }

        PressableButton {
            id: newChatButton
            objectName: "newChatButton"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            visible: root.canCreateNewChat
            focusPolicy: Qt.TabFocus
            Accessible.name: "New Chat"
            onClicked: root.createNewChat()
            FocusRing {}
            contentItem: Symbol {
                name: "plus"
                size: 18
                color: topBar.tint
                opacity: newChatButton.pressed ? 0.5 : 1
            }
        }

        // Beside the new-conversation button, or in its place when it is hidden.
        PressableButton {
            id: settingsButton
            objectName: "settingsButton"
            anchors.right: newChatButton.visible ? newChatButton.left : parent.right
            anchors.rightMargin: newChatButton.visible ? 0 : 6
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            focusPolicy: Qt.TabFocus
            Accessible.name: "Settings"
            onClicked: root.openSettings()
            FocusRing {}
            contentItem: Symbol {
                name: "gearshape"
                size: 18
                color: topBar.tint
                opacity: settingsButton.pressed ? 0.5 : 1
            }
        }
    }

    // --- below the bar: the chat with the sidebar beside it or over it
    Item {
        id: content
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // Wide windows: the column slides in from the leading edge and the
        // chat takes the rest of the width.
        Item {
            id: sideColumn
            objectName: "sideColumn"
            visible: root.isTablet && x > -width
            width: root.sidebarWidth
            height: parent.height
            x: root.columnOpen ? 0 : -width
            Behavior on x {
                enabled: root.isTablet
                NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
            }
        }

        Item {
            id: chatArea
            objectName: "chatArea"
            x: root.isTablet ? sideColumn.x + sideColumn.width : 0
            width: parent.width - x
            height: parent.height
            // Nothing under the open drawer takes a key or the focus.
            enabled: root.isTablet || !drawer.isOpen

            ChatListView {
                id: chatList
                anchors.fill: parent
                focus: true
                viewModel: root.viewModel
                isDarkMode: root.isDarkMode
            }
        }

        SidebarDrawer {
            id: drawer
            objectName: "sidebarDrawer"
            anchors.fill: parent
            visible: !root.isTablet
            enabled: !root.isTablet
            sidebarWidth: root.sidebarWidth
            interactive: !root.viewModel.showImageViewer && !sidebar.isEditing
        }

        // One sidebar for both layouts, so a rename or a pending delete
        // survives a change of window width.
        ChatSidebar {
            id: sidebar
            objectName: "chatSidebar"
            parent: root.isTablet ? sideColumn : drawer.sidebarHolder
            anchors.fill: parent
            isOpen: root.isSidebarOpen
            viewModel: root.viewModel
            chats: chatRows
            history: root.history
            searchResults: searchRows
            isDarkMode: root.isDarkMode
            onChatPicked: {
                if (!root.isTablet)
                    drawer.isOpen = false
            }
        }
    }

    // A store that was set aside, a full disk, an export that failed: one
    // line under the top bar that goes after a while or when clicked.
    Rectangle {
        id: noticeBanner
        objectName: "noticeBanner"
        readonly property string text: root.history ? root.history.notice : ""
        z: 3
        visible: text.length > 0
        anchors.top: topBar.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 24, noticeText.implicitWidth + 32)
        height: noticeText.implicitHeight + 16
        radius: 10
        color: root.isDarkMode ? "#2C2C2E" : "#F2F2F7"
        border.width: 1
        border.color: Theme.withOpacity(Theme.gray, 0.3)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text

        Text {
            id: noticeText
            objectName: "noticeText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, noticeBanner.parent.width - 56)
            text: noticeBanner.text
            color: Theme.primary(root.isDarkMode)
            font.pixelSize: Theme.subheadlineSize
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
        TapHandler {
            onTapped: root.history.dismissNotice()
        }
        Timer {
            id: noticeTimer
            interval: 6000
            onTriggered: {
                if (root.history)
                    root.history.dismissNotice()
            }
        }
        Connections {
            target: root.history
            function onNoticeChanged() {
                if (noticeBanner.text.length > 0)
                    noticeTimer.restart()
                else
                    noticeTimer.stop()
            }
        }
        Component.onCompleted: {
            if (text.length > 0)
                noticeTimer.restart()
        }
    }

    // --- the image viewer, full screen over the bar as well
    Loader {
        objectName: "imageViewer"
        anchors.fill: parent
        z: 10
        active: root.viewModel.showImageViewer
        sourceComponent: ImageViewerOverlay {
            images: AttachmentHelper.viewerImages(root.viewModel)
            initialIndex: root.viewModel.imageViewerIndex
            onDismissed: root.dismissImageViewer()
            Component.onCompleted: forceActiveFocus()
        }
    }
}
