import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtTest
import Quorvel

// The conversation history on a stand-in controller: relative times at the
// edges of their units and their 30-second refresh on the clock, what each
// row shows, renaming (the cross stores nothing) with the keyboard focus
// given back, and deleting after the confirmation; with a stand-in saved
// history, the search field and its results, and each row's menu with its
// export.
Item {
    id: root
    width: 400
    height: 700

    ListModel {
        id: rows
    }

    // The controller operations the sidebar calls, recorded; the rows
    // follow them the way the real list does, except that deleting the last
    // conversation leaves the list empty (the sidebar then asks for a new
    // one itself).
    QtObject {
        id: controller
        property var calls: []
        property bool shouldFocusInput: false

        function record(name, args) {
            calls = calls.concat([name + "(" + args.join(", ") + ")"])
        }
        function indexOf(chatId) {
            for (let i = 0; i < rows.count; ++i)
                if (rows.get(i).chatId === chatId)
                    return i
            return -1
        }
        function selectChat(chatId) {
            record("selectChat", [chatId])
            for (let i = 0; i < rows.count; ++i)
                rows.setProperty(i, "isCurrent", rows.get(i).chatId === chatId)
        }
        function openChat(chatId, messageId) {
            record("openChat", [chatId, messageId])
            for (let i = 0; i < rows.count; ++i)
                rows.setProperty(i, "isCurrent", rows.get(i).chatId === chatId)
        }
        function updateChatTitle(chatId, title) {
            record("updateChatTitle", [chatId, title])
            rows.setProperty(indexOf(chatId), "title", title)
        }
        function deleteChat(chatId) {
            record("deleteChat", [chatId])
            rows.remove(indexOf(chatId))
        }
        function createNewChat(language, focusInput) {
            record("createNewChat", [JSON.stringify(language), focusInput])
            rows.insert(0, { chatId: "new", title: "Untitled", lastActivity: new Date(), isCurrent: true,
                             messageCount: 0, hasActiveStream: false })
            shouldFocusInput = focusInput
        }
    }

    // The saved history's side: the switch, the save dialog's suggestion
    // and the exports asked for.
    QtObject {
        id: savedHistory
        property bool saving: true
        property var exports: []
        function suggestedFileUrl(chatId, format) {
            return "file:///home/someone/Documents/" + chatId + (format === "json" ? ".json" : ".md")
        }
        function exportChat(chatId, format, file) {
            exports = exports.concat([chatId + " " + format + " " + file])
        }
        // The conversations with versions besides the shown path.
        property var withVersions: []
        signal otherVersionsChecked(string chatId, bool hasOtherVersions)
        function checkOtherVersions(chatId) {
            otherVersionsChecked(chatId, withVersions.indexOf(chatId) >= 0)
        }
    }

    // What the search found, as the app's search model gives it.
    ListModel {
        id: results
        property string query: ""
        readonly property bool active: query.trim().length > 0
        property bool searching: false
    }

    // Where the keyboard focus sits outside the sidebar, as the message field.
    TextField {
        id: messageField
        objectName: "messageField"
        x: 310
        width: 80
    }

    Component {
        id: sidebarComponent
        ChatSidebar {
            height: root.height
            viewModel: controller
            chats: rows
        }
    }

    Component {
        id: savingSidebarComponent
        ChatSidebar {
            id: savingSidebar
            height: root.height
            viewModel: controller
            chats: rows
            history: savedHistory
            searchResults: results
            Binding {
                target: results
                property: "query"
                value: savingSidebar.searchText
            }
        }
    }

    TestCase {
        id: testCase
        name: "ChatSidebar"
        when: windowShown

        function init() {
            rows.clear()
            results.clear()
            savedHistory.saving = true
            savedHistory.exports = []
            savedHistory.withVersions = []
            controller.calls = []
            controller.shouldFocusInput = false
            messageField.forceActiveFocus()
        }

        // A sidebar over the given rows: {id, title, messages, current, ageSeconds}.
        function make(chats, component) {
            const sidebar = createTemporaryObject(component || sidebarComponent, root)
            verify(sidebar)
            const now = sidebar.currentTime.getTime()
            for (const c of chats)
                rows.append({ chatId: c.id, title: c.title || c.id, messageCount: c.messages || 0,
                              isCurrent: !!c.current, lastActivity: new Date(now - (c.ageSeconds || 0) * 1000),
                              hasActiveStream: !!c.answering })
            return sidebar
        }

        function row(sidebar, index) {
            const list = findChild(sidebar, "chatHistoryList")
            list.forceLayout()
            const item = list.itemAtIndex(index)
            verify(item, "row " + index)
            return item
        }

        function part(item, name) {
            const found = findChild(item, name)
            verify(found, name)
            return found
        }

        function alertOf(sidebar) {
            return findChild(sidebar, "deleteChatAlert")
        }

        function type(text) {
            for (const c of text)
                keyClick(c)
        }

        function test_relative_times_at_the_edges_refreshed_every_30_seconds() {
            // Each row is 30 s younger than its age, until the next tick.
            const ages = [
                { age: 59, text: "Just now" },
                { age: 61, text: "1m ago" },
                { age: 3 * 3600 + 59 * 60, text: "3h ago" },
                { age: 13 * 86400, text: "1w ago" },
                { age: 45 * 86400, text: "1mo ago" },
                { age: 20, text: "Just now" },  // created 10 s in the future
            ]
            const sidebar = make(ages.map((a, i) => ({ id: "c" + i, messages: 2, ageSeconds: a.age - 30 })))
            compare(part(row(sidebar, 1), "timeCaption").text, "Just now")  // 31 s for now

            testClock.advance(29999)
            compare(part(row(sidebar, 1), "timeCaption").text, "Just now")
            testClock.advance(1)
            for (let i = 0; i < ages.length; ++i)
                compare(part(row(sidebar, i), "timeCaption").text, ages[i].text, "age " + ages[i].age)
        }

        function test_row_shows_dot_time_and_buttons_by_content_and_selection_data() {
            return [
                { tag: "selected with messages", messages: 3, current: true, buttons: true, dot: false, time: true },
                { tag: "other with messages", messages: 3, current: false, buttons: false, dot: false, time: true },
                { tag: "selected empty", messages: 0, current: true, buttons: false, dot: true, time: false },
                { tag: "other empty", messages: 0, current: false, buttons: false, dot: true, time: false },
            ]
        }

        function test_row_shows_dot_time_and_buttons_by_content_and_selection(data) {
            const sidebar = make([{ id: "a", title: "Light Tablet", messages: data.messages, current: data.current,
                                    ageSeconds: 7200 },
                                  { id: "b", messages: 1, current: !data.current }])
            const item = row(sidebar, 0)
            verify(!part(item, "chatTitle").truncated, "a short title is shown whole")
            compare(part(item, "editButton").visible, data.buttons)
            compare(part(item, "deleteButton").visible, data.buttons)
            compare(part(item, "newChatDot").visible, data.dot)
            const caption = part(item, "timeCaption")
            verify(caption.visible)
            if (data.time) {
                compare(caption.text, "2h ago")
            } else {
                // A blank line keeps every row the same height.
                compare(caption.text, " ")
                compare(caption.height, 14)
            }
        }

        function test_a_row_whose_answer_is_arriving_shows_it() {
            const sidebar = make([{ id: "a", messages: 2, current: true }, { id: "b", messages: 2, answering: true }])
            verify(!part(row(sidebar, 0), "answeringIndicator").visible)
            verify(part(row(sidebar, 1), "answeringIndicator").visible)
            rows.setProperty(1, "hasActiveStream", false)
            verify(!part(row(sidebar, 1), "answeringIndicator").visible)
        }

        function test_header_and_row_spacing() {
            const sidebar = make([{ id: "a", messages: 1, current: true }, { id: "b" }])
            compare(part(sidebar, "sidebarHeader").text, "Chat History")
            const first = row(sidebar, 0), second = row(sidebar, 1)
            compare(second.y - (first.y + first.height), 12)
            compare(first.height, second.height)
        }

        function test_selecting_a_row_selects_and_asks_for_the_message_field() {
            const sidebar = make([{ id: "a", messages: 1, current: true }, { id: "b", messages: 1 }])
            mouseClick(row(sidebar, 1))
            compare(controller.calls, ["selectChat(b)"])
            verify(controller.shouldFocusInput)
            verify(row(sidebar, 1).isSelected)
        }

        function test_rename_ends_data() {
            return [
                { tag: "checkmark stores", finish: "commitRenameButton", stores: true },
                { tag: "Enter stores", finish: Qt.Key_Return, stores: true },
                { tag: "cross stores nothing", finish: "cancelRenameButton", stores: false },
                { tag: "Escape stores nothing", finish: Qt.Key_Escape, stores: false },
            ]
        }

        function test_rename_ends(data) {
            const sidebar = make([{ id: "a", title: "Untitled", messages: 2, current: true }])
            verify(messageField.activeFocus)
            mouseClick(part(row(sidebar, 0), "editButton"))

            // The field opens with the title, holding the focus.
            const field = part(row(sidebar, 0), "renameField")
            verify(field.visible)
            compare(field.text, "Untitled")
            verify(field.activeFocus)
            verify(!part(row(sidebar, 0), "timeCaption").visible)
            keySequence(StandardKey.SelectAll)
            type("Trip")
            compare(sidebar.editingTitle, "Trip")

            if (typeof data.finish === "string")
                mouseClick(part(row(sidebar, 0), data.finish))
            else
                keyClick(data.finish)

            compare(controller.calls, data.stores ? ["updateChatTitle(a, Trip)"] : [])
            compare(part(row(sidebar, 0), "chatTitle").text, data.stores ? "Trip" : "Untitled")
            verify(!field.visible)
            compare(sidebar.editingChatId, "")
            verify(messageField.activeFocus, "the focus is given back")
        }

        function test_renaming_another_row_drops_the_first_edit() {
            const sidebar = make([{ id: "a", messages: 2, current: true }, { id: "b", messages: 2 }])
            mouseClick(part(row(sidebar, 0), "editButton"))
            type(" changed")
            mouseClick(row(sidebar, 1))
            waitForRendering(sidebar)  // the row's buttons laid out
            mouseClick(part(row(sidebar, 1), "editButton"))

            compare(sidebar.editingChatId, "b")
            compare(sidebar.editingTitle, "b")
            compare(controller.calls, ["selectChat(b)"])
            verify(!part(row(sidebar, 0), "renameField").visible)
            verify(part(row(sidebar, 1), "renameField").activeFocus)

            mouseClick(part(row(sidebar, 1), "cancelRenameButton"))
            verify(messageField.activeFocus, "the focus goes back where it was before the first edit")
        }

        function test_delete_asks_first_data() {
            return [
                { tag: "Cancel", answer: "cancelDeleteButton", deletes: false },
                { tag: "Escape", answer: Qt.Key_Escape, deletes: false },
                { tag: "Delete", answer: "confirmDeleteButton", deletes: true },
            ]
        }

        function test_delete_asks_first(data) {
            const sidebar = make([{ id: "a", title: "Trip plan", messages: 2, current: true }, { id: "b", messages: 1 }])
            mouseClick(part(row(sidebar, 0), "deleteButton"))
            const alert = alertOf(sidebar)
            tryVerify(() => alert.opened)
            compare(part(alert.contentItem, "alertTitle").text, "Delete Chat?")
            compare(part(alert.contentItem, "alertMessage").text, "\u201CTrip plan\u201D will be deleted.")
            compare(controller.calls, [])

            if (typeof data.answer === "string")
                mouseClick(part(alert.contentItem, data.answer))
            else
                keyClick(data.answer)

            tryVerify(() => !alert.visible)
            compare(controller.calls, data.deletes ? ["deleteChat(a)"] : [])
            compare(rows.count, data.deletes ? 1 : 2)
            compare(sidebar.deletingChatId, "")
            verify(!sidebar.showDeleteAlert)
        }

        function test_the_search_field_shows_while_conversations_are_saved() {
            const plain = make([{ id: "a", messages: 1, current: true }])
            verify(!part(plain, "conversationSearchField").visible, "no saved history, no search")
            plain.destroy()

            savedHistory.saving = false
            const sidebar = make([], savingSidebarComponent)
            const field = part(sidebar, "conversationSearchField")
            verify(!field.visible)
            sidebar.focusSearchOrList()
            verify(!field.activeFocus)
            savedHistory.saving = true
            verify(field.visible)
            verify(field.y > part(sidebar, "sidebarHeader").y, "under the header")
            sidebar.focusSearchOrList()
            verify(field.activeFocus)
        }

        function test_typing_shows_the_results_and_escape_the_whole_list() {
            const sidebar = make([{ id: "a", messages: 2, current: true }, { id: "b", messages: 2 }],
                                 savingSidebarComponent)
            const list = findChild(sidebar, "chatHistoryList")
            const found = findChild(sidebar, "searchResultsList")
            sidebar.focusSearchOrList()
            type("tab")
            compare(results.query, "tab")
            verify(!list.visible)
            verify(found.visible)
            verify(findChild(sidebar, "noMatches").visible, "nothing found yet")

            results.append({ chatId: "b", title: "Tables", snippet: "a table of values",
                             snippetMarkup: "a <b>tab</b>le of values", isCurrent: false, messageId: "" })
            found.forceLayout()
            const hit = found.itemAtIndex(0)
            verify(hit)
            compare(part(hit, "resultTitle").text, "Tables")
            compare(part(hit, "resultSnippet").text, "a <b>tab</b>le of values")
            verify(!findChild(sidebar, "noMatches").visible)
            mouseClick(hit)
            compare(controller.calls, ["selectChat(b)"])
            // A match in a version not shown opens the path that holds it.
            results.append({ chatId: "a", title: "Tabs", snippet: "tabs", snippetMarkup: "<b>tab</b>s",
                             isCurrent: false, messageId: "m7" })
            found.forceLayout()
            mouseClick(found.itemAtIndex(1))
            compare(controller.calls, ["selectChat(b)", "openChat(a, m7)"])

            // Down from the field reaches the results; Escape in the field
            // clears it and brings the list back.
            sidebar.focusSearchOrList()
            keyClick(Qt.Key_Down)
            verify(hit.activeFocus)
            sidebar.focusSearchOrList()
            keyClick(Qt.Key_Escape)
            compare(sidebar.searchText, "")
            verify(list.visible)
            verify(!found.visible)
        }

        function test_each_row_has_a_menu_data() {
            return [
                { tag: "right click", open: "right" },
                { tag: "long press", open: "hold" },
                { tag: "Menu key", open: "key" },
            ]
        }

        function test_each_row_has_a_menu(data) {
            const sidebar = make([{ id: "a", messages: 2, current: true }, { id: "b", title: "Trip", messages: 2 }],
                                 savingSidebarComponent)
            const item = row(sidebar, 1)
            if (data.open === "right") {
                mouseClick(item, 40, 20, Qt.RightButton)
            } else if (data.open === "hold") {
                mousePress(item, 40, 20)
                wait(Qt.styleHints.mousePressAndHoldInterval + 200)
                mouseRelease(item, 40, 20)
            } else {
                item.forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Menu)
            }
            const menu = findChild(sidebar, "rowMenu")
            tryVerify(() => menu.opened)
            compare(controller.calls, [], "the menu opens nothing else")
            const texts = []
            for (let i = 0; i < menu.count; ++i) {
                texts.push(menu.itemAt(i).text)
                verify(menu.itemAt(i).enabled)
            }
            compare(texts, ["Rename", "Delete", "Export as Markdown…", "Export as JSON…"])

            mouseClick(menu.itemAt(0))
            tryVerify(() => !menu.visible)
            compare(sidebar.editingChatId, "b")
            compare(sidebar.editingTitle, "Trip")
        }

        function test_the_menu_deletes_after_the_confirmation_and_exports_through_the_save_dialog() {
            const sidebar = make([{ id: "a", messages: 2, current: true }, { id: "b", messages: 2 },
                                  { id: "blank" }], savingSidebarComponent)
            const menu = findChild(sidebar, "rowMenu")

            mouseClick(row(sidebar, 2), 40, 20, Qt.RightButton)
            tryVerify(() => menu.opened)
            for (let i = 0; i < menu.count; ++i)
                verify(!menu.itemAt(i).enabled, "an empty conversation has nothing to rename, delete or export")
            menu.close()
            tryVerify(() => !menu.visible)

            mouseClick(row(sidebar, 1), 40, 20, Qt.RightButton)
            tryVerify(() => menu.opened)
            mouseClick(menu.itemAt(1))
            const alert = alertOf(sidebar)
            tryVerify(() => alert.opened)
            mouseClick(part(alert.contentItem, "confirmDeleteButton"))
            compare(controller.calls, ["deleteChat(b)"])

            sidebar.usesDesktopSaveDialog = true
            mouseClick(row(sidebar, 0), 40, 20, Qt.RightButton)
            tryVerify(() => menu.opened)
            mouseClick(menu.itemAt(3))
            const dialog = findChild(sidebar, "exportDialog")
            compare(String(dialog.selectedFile), "file:///home/someone/Documents/a.json")
            compare(dialog.fileMode, FileDialog.SaveFile)
            dialog.accept()
            compare(savedHistory.exports, ["a json file:///home/someone/Documents/a.json"])
        }

        function test_a_conversation_with_versions_can_be_exported_with_every_one() {
            savedHistory.withVersions = ["b"]
            const sidebar = make([{ id: "a", messages: 2, current: true }, { id: "b", messages: 2 }],
                                 savingSidebarComponent)
            sidebar.usesDesktopSaveDialog = true
            const menu = findChild(sidebar, "rowMenu")
            const texts = () => {
                const list = []
                for (let i = 0; i < menu.count; ++i)
                    list.push(menu.itemAt(i).text)
                return list
            }
            for (const open of ["b", "a", "b"]) {
                mouseClick(row(sidebar, open === "a" ? 0 : 1), 40, 20, Qt.RightButton)
                tryVerify(() => menu.opened)
                compare(texts(), open === "b"
                        ? ["Rename", "Delete", "Export as Markdown…", "Export All Versions as Markdown…", "Export as JSON…"]
                        : ["Rename", "Delete", "Export as Markdown…", "Export as JSON…"], open)
                if (open === "a") {
                    menu.close()
                    tryVerify(() => !menu.visible)
                }
            }
            mouseClick(menu.itemAt(3))
            const dialog = findChild(sidebar, "exportDialog")
            compare(dialog.format, "markdownAllVersions")
            compare(dialog.title, "Export All Versions as Markdown")
            compare(String(dialog.selectedFile), "file:///home/someone/Documents/b.md")
            dialog.accept()
            compare(savedHistory.exports, ["b markdownAllVersions file:///home/someone/Documents/b.md"])
        }

        // Without the desktop's dialog: the app's sheet, its name as wide as
        // the sheet, the name selected up to its suffix; Return saves (the
        // suffix added to a name typed without it), Escape cancels, and an
        // empty name saves nothing.
        function test_without_a_desktop_dialog_the_save_sheet_saves_on_return() {
            const sidebar = make([{ id: "a", messages: 2, current: true }], savingSidebarComponent)
            sidebar.usesDesktopSaveDialog = false
            const menu = findChild(sidebar, "rowMenu")
            const sheet = findChild(sidebar, "exportSheet")
            const name = findChild(sheet.contentItem, "saveNameField")
            const folder = findChild(sheet.contentItem, "saveFolderField")
            const save = findChild(sheet.contentItem, "saveButton")

            mouseClick(row(sidebar, 0), 40, 20, Qt.RightButton)
            tryVerify(() => menu.opened)
            mouseClick(menu.itemAt(2))
            tryVerify(() => sheet.opened)
            verify(!findChild(sidebar, "exportDialog").visible)
            compare(findChild(sheet.contentItem, "saveSheetTitle").text, "Export as Markdown")
            compare(name.text, "a.md")
            compare(folder.text, "/home/someone/Documents")
            compare(save.text, "Save")
            tryVerify(() => name.activeFocus)
            compare(name.selectedText, "a")
            verify(name.width >= sheet.width - 40, "the name takes the sheet's width: " + name.width)
            verify(sheet.width <= root.width, "the sheet fits the window")
            keyClick(Qt.Key_T)
            keyClick(Qt.Key_R)
            keyClick(Qt.Key_I)
            keyClick(Qt.Key_P)
            compare(name.text, "trip.md")
            keyClick(Qt.Key_Return)
            tryVerify(() => !sheet.visible)
            compare(savedHistory.exports, ["a markdown file:///home/someone/Documents/trip.md"])
            verify(!name.activeFocus, "the keyboard leaves the closed sheet")

            mouseClick(row(sidebar, 0), 40, 20, Qt.RightButton)
            tryVerify(() => menu.opened)
            mouseClick(menu.itemAt(3))
            tryVerify(() => sheet.opened)
            tryVerify(() => name.activeFocus)
            name.text = "notes"
            folder.text = "/tmp/out"
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.visible)
            compare(savedHistory.exports.length, 1, "Escape saves nothing")

            sheet.openOn("file:///home/someone/Documents/a.json")
            tryVerify(() => sheet.opened)
            name.text = "  "
            verify(!save.enabled)
            keyClick(Qt.Key_Return)
            verify(sheet.opened, "an empty name keeps the sheet open")
            name.text = "notes"
            folder.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => !sheet.visible)
            compare(savedHistory.exports[1], "a json file:///home/someone/Documents/notes.json")
        }

        function test_deleting_the_last_conversation_starts_a_new_one_with_focus() {
            const sidebar = make([{ id: "only", messages: 2, current: true }])
            mouseClick(part(row(sidebar, 0), "deleteButton"))
            const alert = alertOf(sidebar)
            tryVerify(() => alert.opened)
            mouseClick(part(alert.contentItem, "confirmDeleteButton"))
            compare(controller.calls, ["deleteChat(only)", "createNewChat(\"\", true)"])
            verify(controller.shouldFocusInput)
            compare(rows.count, 1)
            verify(part(row(sidebar, 0), "newChatDot").visible)
        }
    }
}
