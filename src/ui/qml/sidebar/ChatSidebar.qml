import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// The conversation history: a header over the conversations, newest first,
// each with how long ago it was started (refreshed every 30 seconds on the
// platform clock). The selected conversation can be renamed in place or
// deleted after a confirmation. Calls the controller itself; the container
// only places it.
Rectangle {
    id: root

    // Whether the container shows the sidebar; the sidebar does not use it.
    property bool isOpen: false
    // The conversation controller: selectChat, deleteChat, updateChatTitle,
    // createNewChat and the shouldFocusInput request.
    property var viewModel: null
    // The rows: chatId, title, createdAt, isCurrent and messageCount each.
    property var chats: null
    property bool isDarkMode: false

    property string editingChatId: ""
    property string editingTitle: ""
    property string deletingChatId: ""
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

    function confirmDelete(chatId) {
        deletingChatId = chatId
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

    function select(chatId) {
        viewModel.selectChat(chatId)
        viewModel.shouldFocusInput = true
    }

    // The keyboard to the conversation search when it is shown, otherwise to
    // the current conversation's row.
    function focusSearchOrList() {
        if (searchField && searchField.visible) {
            searchField.forceActiveFocus()
            return
        }
        focusRow(currentRow())
    }

    // Set by the saved history's search field, when there is one.
    property Item searchField: null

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
        height: headerText.implicitHeight + 32

        Text {
            id: headerText
            objectName: "sidebarHeader"
            anchors.fill: parent
            anchors.margins: 16
            text: "Chat History"
            color: Theme.secondary(root.isDarkMode)
            font.pixelSize: Theme.subheadlineSize
            font.weight: Font.Medium
            verticalAlignment: Text.AlignVCenter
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
            required property int index
            required property string chatId
            required title
            required property var createdAt
            required property bool isCurrent
            required property int messageCount
            required property bool hasActiveStream

            width: ListView.view.width
            isDarkMode: root.isDarkMode
            hasMessages: messageCount > 0
            isSelected: isCurrent
            isEditing: root.editingChatId === chatId
            editingTitle: root.editingTitle
            timeString: messageCount > 0 ? root.relativeTimeString(createdAt) : ""
            showEditDelete: messageCount > 0
            isAnswering: hasActiveStream

            onClicked: root.select(chatId)
            Keys.onUpPressed: root.focusRow(index - 1)
            Keys.onDownPressed: root.focusRow(index + 1)
            onEditTapped: root.edit(chatId, title)
            onCancelTapped: root.cancelEditing()
            onDeleteTapped: root.confirmDelete(chatId)
            onEditingTitleEdited: text => root.editingTitle = text
        }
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
