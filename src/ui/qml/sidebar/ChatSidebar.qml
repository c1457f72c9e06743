import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Quorvel

// The conversation history: a header over the conversations, the one last
// written in first, each with how long ago that was (refreshed every 30 seconds on the
// platform clock). The selected conversation can be renamed in place or
// deleted after a confirmation; every row has a menu (right click, long
// press, the Menu key) with rename, delete and export. While conversations
// are saved, a search field under the header finds them by title and text.
// Calls the controller itself; the container only places it.
Rectangle {
    id: root

    // Whether the container shows the sidebar; the sidebar does not use it.
    property bool isOpen: false
    // The conversation controller: selectChat, openChat, deleteChat, updateChatTitle,
    // createNewChat and the shouldFocusInput request.
    property var viewModel: null
    // The rows: chatId, title, lastActivity, isCurrent and messageCount each.
    property var chats: null
    property bool isDarkMode: false
    // The saved conversations (the controller's history): `saving`,
    // suggestedFileUrl(chatId, format) and exportChat(chatId, format, url).
    // Without it there is no search and no export.
    property var history: null
    // What the search found for `searchText`: chatId, title, snippet,
    // snippetMarkup, isCurrent and messageId each, and `active` while something
    // searchable is typed.
    property var searchResults: null
    readonly property bool showsSearch: !!history && history.saving === true
    readonly property alias searchText: searchBox.text
    readonly property bool isSearching: showsSearch && (searchResults && searchResults.active !== undefined
                                                        ? searchResults.active : searchText.trim().length > 0)

    property string editingChatId: ""
    property string editingTitle: ""
    property string deletingChatId: ""
    // The title of that conversation, named by the confirmation.
    property string deletingChatTitle: ""
    property bool showDeleteAlert: false
    readonly property date currentTime: ticker.currentTime
    readonly property bool isEditing: editingChatId.length > 0

    // Where the keyboard focus was when a rename started; it goes back there
    // when the rename ends.
    property Item focusBeforeEditing: null

    implicitWidth: 300
    color: Theme.sidebarBackground(isDarkMode)

    function relativeTimeString(date) {
        return RelativeTime.text(date, currentTime)
    }

    function startEditing(chatId, title) {
        if (!isEditing)
            focusBeforeEditing = Window.activeFocusItem
        editingChatId = chatId
        editingTitle = title
    }

    // The pencil, the checkmark and the field's Enter: a second press on the
    // row being renamed stores the title; on any other row it starts over
    // there, dropping the first edit.
    function edit(chatId, title) {
        if (editingChatId === chatId) {
            const newTitle = editingTitle
            endEditing()
            viewModel.updateChatTitle(chatId, newTitle)
        } else {
            startEditing(chatId, title)
        }
    }

    // The cross and Escape end the rename without storing anything: storing
    // even the unchanged title would mark it as chosen by the user, and an
    // "Untitled" conversation would then never get a generated title.
    function cancelEditing() {
        endEditing()
    }

    function endEditing() {
        const focused = Window.activeFocusItem
        const fieldHadFocus = focused !== null && focused.objectName === "renameField"
        const giveBack = focusBeforeEditing
        editingChatId = ""
        editingTitle = ""
        focusBeforeEditing = null
        if (!fieldHadFocus)
            return
        if (giveBack && giveBack.visible)
            giveBack.forceActiveFocus()
        else if (viewModel)
            viewModel.shouldFocusInput = true
    }

    function confirmDelete(chatId, title) {
        deletingChatId = chatId
        deletingChatTitle = title || ""
        showDeleteAlert = true
    }

    function deleteConfirmed() {
        if (deletingChatId.length > 0) {
            if (editingChatId === deletingChatId)
                endEditing()
            viewModel.deleteChat(deletingChatId)
            if (list.count === 0)
                viewModel.createNewChat("", true)
        }
        deletingChatId = ""
        showDeleteAlert = false
    }

    function deleteCancelled() {
        deletingChatId = ""
        showDeleteAlert = false
    }

    // A conversation was picked (a click or Return on a row or a result):
    // a drawer closes on it.
    signal chatPicked(string chatId)

    function select(chatId) {
        viewModel.selectChat(chatId)
        chatPicked(chatId)
        viewModel.shouldFocusInput = true
    }

    // A search result: on the path of the version its match is in.
    function openResult(chatId, messageId) {
        if (messageId.length > 0)
            viewModel.openChat(chatId, messageId)
        else
            viewModel.selectChat(chatId)
        chatPicked(chatId)
        viewModel.shouldFocusInput = true
    }

    // Whether the item is the sidebar or inside it.
    function holds(item) {
        for (let p = item; p; p = p.parent)
            if (p === root)
                return true
        return false
    }

    // The keyboard to the conversation search when it is shown, otherwise to
    // the current conversation's row.
    // A drawer still sliding in is not visible yet: whether the field is
    // shown is the sidebar's own state.
    function focusSearchOrList() {
        if (showsSearch) {
            searchField.forceActiveFocus()
            return
        }
        focusRow(currentRow())
    }

    // The saved history's search field; hidden while nothing is saved.
    property Item searchField: searchBox

    function clearSearch() {
        searchBox.clear()
    }

    // --- the rows' menu and export

    function openRowMenu(row, chatId, title, hasMessages, x, y) {
        rowMenu.chatId = chatId
        rowMenu.chatTitle = title
        rowMenu.hasMessages = hasMessages
        rowMenu.showAllVersions(false)
        if (history && hasMessages && history.checkOtherVersions)
            history.checkOtherVersions(chatId)
        rowMenu.popup(row, x, y)
    }

    // Exports go through the desktop's save dialog where it gives one, else
    // through the app's save sheet.
    property bool usesDesktopSaveDialog: DesktopDialogs.savesNatively

    // A save dialog on a name made of the title.
    function exportChat(chatId, format) {
        if (!history)
            return
        if (!usesDesktopSaveDialog) {
            exportSheet.chatId = chatId
            exportSheet.format = format
            exportSheet.openOn(history.suggestedFileUrl(chatId, format))
            return
        }
        const suggested = String(history.suggestedFileUrl(chatId, format))
        exportDialog.chatId = chatId
        exportDialog.format = format
        exportDialog.currentFolder = suggested.substring(0, suggested.lastIndexOf("/"))
        exportDialog.selectedFile = suggested
        exportDialog.open()
    }

    function exportTitle(format) {
        return format === "json" ? "Export as JSON"
             : format === "markdownAllVersions" ? "Export All Versions as Markdown" : "Export as Markdown"
    }

    function exportTo(chatId, format, file) {
        if (history)
            history.exportChat(chatId, format, file)
    }

    function currentRow() {
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (item && item.isSelected)
                return i
        }
        return 0
    }

    function focusRow(index) {
        if (index < 0 || index >= list.count)
            return
        list.positionViewAtIndex(index, ListView.Contain)
        const item = list.itemAtIndex(index)
        if (item)
            item.forceActiveFocus(Qt.TabFocusReason)
    }

    ClockTicker {
        id: ticker
        interval: 30000
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: headerText.implicitHeight + 32 + (searchBox.visible ? searchBox.height + 4 : 0)

        Text {
            id: headerText
            objectName: "sidebarHeader"
            x: 16
            y: 16
            width: parent.width - 32
            text: "Chat History"
            color: Theme.secondary(root.isDarkMode)
            font.pixelSize: Theme.subheadlineSize
            font.weight: Font.Medium
            verticalAlignment: Text.AlignVCenter
        }

        // Filters as the user types; Escape clears it, Down goes to the rows.
        TextField {
            id: searchBox
            objectName: "conversationSearchField"
            cursorDelegate: BlinkingCursor {}
            visible: root.showsSearch
            x: 16
            y: headerText.y + headerText.implicitHeight + 12
            width: parent.width - 32
            placeholderText: "Search"
            placeholderTextColor: Theme.gray
            color: Theme.primary(root.isDarkMode)
            selectByMouse: true
            inputMethodHints: Qt.ImhNoPredictiveText
            Accessible.role: Accessible.EditableText
            Accessible.name: "Search Conversations"
            font.pixelSize: Theme.subheadlineSize
            topPadding: 6
            bottomPadding: 6
            leftPadding: 10
            rightPadding: clearButton.visible ? clearButton.width + 6 : 10
            background: Rectangle {
                radius: 8
                color: root.isDarkMode ? "#1C1C1E" : "#EFEFF4"
                border.width: searchBox.activeFocus ? 2 : 0
                border.color: Theme.accentPrimary
            }
            Keys.onEscapePressed: event => {
                if (text.length > 0) {
                    clear()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
            Keys.onDownPressed: {
                if (root.isSearching)
                    results.focusAt(0)
                else
                    root.focusRow(0)
            }
            PressableButton {
                id: clearButton
                objectName: "clearSearchButton"
                visible: searchBox.text.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                focusPolicy: Qt.NoFocus
                Accessible.name: "Clear Search"
                onClicked: searchBox.clear()
                contentItem: Symbol {
                    name: "xmark"
                    size: 13
                    color: Theme.gray
                }
            }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.withOpacity(Theme.gray, 0.3)
        }
    }

    ListView {
        id: list
        objectName: "chatHistoryList"
        visible: !root.isSearching
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        clip: true
        spacing: 12
        topMargin: 8
        bottomMargin: 8
        model: root.chats
        boundsBehavior: Flickable.DragAndOvershootBounds
        reuseItems: false

        Accessible.role: Accessible.List
        Accessible.name: "Conversations"

        delegate: ChatListItem {
            id: row
            required property int index
            required property string chatId
            required title
            required property var lastActivity
            required property bool isCurrent
            required property int messageCount
            required property bool hasActiveStream

            width: ListView.view.width
            isDarkMode: root.isDarkMode
            hasMessages: messageCount > 0
            isSelected: isCurrent
            isEditing: root.editingChatId === chatId
            editingTitle: root.editingTitle
            timeString: messageCount > 0 ? root.relativeTimeString(lastActivity) : ""
            showEditDelete: messageCount > 0
            isAnswering: hasActiveStream

            onClicked: root.select(chatId)
            Keys.onUpPressed: root.focusRow(index - 1)
            Keys.onDownPressed: root.focusRow(index + 1)
            onEditTapped: root.edit(chatId, title)
            onCancelTapped: root.cancelEditing()
            onDeleteTapped: root.confirmDelete(chatId, title)
            onEditingTitleEdited: text => root.editingTitle = text
            onMenuRequested: (x, y) => root.openRowMenu(row, chatId, title, messageCount > 0, x, y)
        }
    }

    // The search's results in place of the list, best first.
    ListView {
        id: results
        objectName: "searchResultsList"
        visible: root.isSearching
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        clip: true
        spacing: 12
        topMargin: 8
        bottomMargin: 8
        model: root.isSearching ? root.searchResults : null
        reuseItems: false

        Accessible.role: Accessible.List
        Accessible.name: "Search Results"

        function focusAt(index) {
            if (index < 0) {
                searchBox.forceActiveFocus()
                return
            }
            if (index >= count)
                return
            positionViewAtIndex(index, ListView.Contain)
            const item = itemAtIndex(index)
            if (item)
                item.forceActiveFocus(Qt.TabFocusReason)
        }

        delegate: ChatSearchResultItem {
            required property int index
            required property string chatId
            required title
            required snippet
            required snippetMarkup
            required property bool isCurrent
            required property string messageId

            width: ListView.view.width
            isDarkMode: root.isDarkMode
            isSelected: isCurrent
            onClicked: root.openResult(chatId, messageId)
            Keys.onUpPressed: results.focusAt(index - 1)
            Keys.onDownPressed: results.focusAt(index + 1)
        }
    }

    Text {
        objectName: "noMatches"
        visible: root.isSearching && results.count === 0 && !(root.searchResults && root.searchResults.searching)
        anchors.top: header.bottom
        anchors.topMargin: 24
        anchors.left: parent.left
        anchors.right: parent.right
        horizontalAlignment: Text.AlignHCenter
        text: "No conversations match."
        color: Theme.gray
        font.pixelSize: Theme.subheadlineSize
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        // Wide enough for an entry put in while it is open, which Qt 6.4
        // does not measure again.
        width: Math.max(implicitWidth, allVersionsEntry ? allVersionsEntry.implicitWidth + leftPadding + rightPadding : 0)
        property string chatId: ""
        property string chatTitle: ""
        property bool hasMessages: false
        // "Export All Versions as Markdown…", beside the other exports while
        // the conversation has versions (the history says so once it knows;
        // its messages may need reading first). A hidden entry would still
        // be counted and read out, so it is made and taken away instead.
        property MenuItem allVersionsEntry: null
        function showAllVersions(shown) {
            if (shown === !!allVersionsEntry)
                return
            if (shown) {
                allVersionsEntry = allVersionsComponent.createObject(null)
                insertItem(3, allVersionsEntry)
                // Qt 6.4 leaves an entry put into a menu unplaced until the
                // list lays out again.
                if (contentItem && contentItem.forceLayout)
                    contentItem.forceLayout()
            } else {
                removeItem(allVersionsEntry)
                allVersionsEntry = null
            }
        }
        palette.window: root.isDarkMode ? "#2C2C2E" : "#FFFFFF"
        MenuEntry {
            objectName: "renameItem"
            text: "Rename"
            enabled: rowMenu.hasMessages
            onTriggered: root.startEditing(rowMenu.chatId, rowMenu.chatTitle)
        }
        MenuEntry {
            objectName: "deleteItem"
            text: "Delete"
            enabled: rowMenu.hasMessages
            onTriggered: root.confirmDelete(rowMenu.chatId)
        }
        MenuEntry {
            objectName: "exportMarkdownItem"
            text: "Export as Markdown…"
            enabled: rowMenu.hasMessages && !!root.history
            onTriggered: root.exportChat(rowMenu.chatId, "markdown")
        }
        MenuEntry {
            objectName: "exportJsonItem"
            text: "Export as JSON…"
            enabled: rowMenu.hasMessages && !!root.history
            onTriggered: root.exportChat(rowMenu.chatId, "json")
        }
    }

    Component {
        id: allVersionsComponent
        MenuEntry {
            objectName: "exportAllVersionsItem"
            text: "Export All Versions as Markdown…"
            onTriggered: root.exportChat(rowMenu.chatId, "markdownAllVersions")
        }
    }

    Connections {
        target: root.history && root.history.checkOtherVersions ? root.history : null
        function onOtherVersionsChecked(chatId, hasOtherVersions) {
            if (chatId === rowMenu.chatId)
                rowMenu.showAllVersions(hasOtherVersions)
        }
    }

    FileDialog {
        id: exportDialog
        objectName: "exportDialog"
        property string chatId: ""
        property string format: "markdown"
        title: root.exportTitle(format)
        fileMode: FileDialog.SaveFile
        nameFilters: format === "json" ? ["JSON files (*.json)"] : ["Markdown files (*.md)"]
        defaultSuffix: format === "json" ? "json" : "md"
        onAccepted: root.exportTo(chatId, format, selectedFile)
    }

    ExportSaveSheet {
        id: exportSheet
        objectName: "exportSheet"
        property string chatId: ""
        property string format: "markdown"
        isDarkMode: root.isDarkMode
        title: root.exportTitle(format)
        suffix: format === "json" ? "json" : "md"
        onSaved: file => root.exportTo(chatId, format, file)
    }

    // The trailing edge: the sidebar and the chat share a background colour
    // in both looks.
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.withOpacity(Theme.gray, 0.3)
    }

    DeleteChatAlert {
        id: deleteAlert
        objectName: "deleteChatAlert"
        isDarkMode: root.isDarkMode
        chatTitle: root.deletingChatTitle
        onConfirmed: root.deleteConfirmed()
        onCancelled: root.deleteCancelled()
    }

    onShowDeleteAlertChanged: {
        if (showDeleteAlert)
            deleteAlert.open()
        else
            deleteAlert.close()
    }
}
