import QtQuick
import QtTest
import Quorvel

// The message view: which content it shows for a message, when the footer
// and its buttons appear, the long-message card, the error box, the sheets'
// titles, copy feedback on the clock, and editing in place.
Item {
    id: root
    width: 390
    height: 844

    Component {
        id: messageComponent
        MessageView {
            width: 390
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Visible items carrying this object name, depth first.
    function visibleNamed(item, name) {
        const found = []
        const walk = it => {
            if (!it || it.visible === false)
                return
            if (it.objectName === name)
                found.push(it)
            const kids = it.children || []
            for (let i = 0; i < kids.length; ++i)
                walk(kids[i])
        }
        walk(item)
        return found
    }

    function texts(item) {
        const out = []
        const walk = it => {
            if (!it || it.visible === false)
                return
            if (typeof it.text === "string" && it.text.length > 0)
                out.push(it.text)
            const kids = it.children || []
            for (let i = 0; i < kids.length; ++i)
                walk(kids[i])
        }
        walk(item)
        return out
    }

    TestCase {
        name: "MessageView"
        when: windowShown

        function make(properties) {
            const view = createTemporaryObject(messageComponent, root, properties)
            verify(view)
            return view
        }

        // A list row takes the height its message has when it is made as its
        // place; once settled, that height must not change a turn later (a
        // user bubble measures its text, a table its cells).
        function test_a_settled_message_keeps_the_height_it_was_made_with_data() {
            return [
                { tag: "user", role: "user", content: "A short question about item 14?" },
                { tag: "paragraph", role: "assistant",
                  content: "A paragraph with **bold** and `code` that wraps over lines.\n\n- one\n- two\n" },
                { tag: "table", role: "assistant", content: "A table:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n" },
                { tag: "code blocks", role: "assistant",
                  content: "Code:\n\n```python\nprint('a line long enough to scroll sideways on a phone screen')\n```\n\n1. in a list:\n   ```\n   x\n   ```\n" },
                { tag: "user code block", role: "user", content: "Why?\n\n```js\nf()\n```" },
            ]
        }
        function test_a_settled_message_keeps_the_height_it_was_made_with(data) {
            const view = make({ role: data.role, content: data.content })
            LayoutSettler.settle(view)
            const made = view.implicitHeight
            wait(0)
            waitForRendering(view)
            compare(view.implicitHeight, made)
        }

        function test_content_cases_data() {
            return [
                { tag: "waiting", props: { role: "assistant", content: "", isLoading: true, isLastMessage: true },
                  expected: "waiting" },
                { tag: "reasoning while thinking",
                  props: { role: "assistant", content: "", isThinking: true, isLoading: true, isLastMessage: true },
                  expected: "reasoning" },
                { tag: "inline reasoning", props: { role: "assistant", content: "<think>abc" }, expected: "inlineReasoning" },
                { tag: "long user message", props: { role: "user", content: "a".repeat(1200) }, expected: "longMessage" },
                { tag: "short user message", props: { role: "user", content: "a".repeat(1199) }, expected: "plain" },
                { tag: "empty answer not loading", props: { role: "assistant", content: "" }, expected: "none" },
            ]
        }

        function test_content_cases(data) {
            const view = make(data.props)
            compare(view.contentCase, data.expected)
            compare(visibleNamed(view, "loadingDots").length, data.expected === "waiting" ? 1 : 0)
        }

        function test_waiting_dots_give_way_to_a_running_search() {
            const view = make({ role: "assistant", content: "", isLoading: true, isLastMessage: true,
                                webSearchStatus: "searching", webSearchSummary: "Searching the web..." })
            compare(visibleNamed(view, "loadingDots").length, 0)
            verify(texts(view).indexOf("Searching the web...") >= 0)
        }

        function test_inline_reasoning_shows_the_reasoning_and_then_the_answer() {
            const view = make({ role: "assistant", content: "<think>abc", isLoading: true, isLastMessage: true })
            verify(texts(view).indexOf("Thinking") >= 0)
            view.content = "<think>abc</think>\n\nword"
            view.isLoading = false
            compare(view.parsed.remainder, "\n\nword")
        }

        function test_footer_and_its_buttons_data() {
            return [
                { tag: "last answer, idle", index: 1, last: true, loading: false, footer: true, regenerate: true, disclaimer: true },
                { tag: "first message", index: 0, last: true, loading: false, footer: true, regenerate: false, disclaimer: true },
                { tag: "earlier answer", index: 1, last: false, loading: false, footer: true, regenerate: true, disclaimer: false },
                { tag: "streaming", index: 1, last: true, loading: true, footer: false, regenerate: false, disclaimer: false },
                { tag: "earlier answer while another streams", index: 1, last: false, loading: true, footer: true, regenerate: false, disclaimer: false },
            ]
        }

        function test_footer_and_its_buttons(data) {
            const view = make({ role: "assistant", content: "An answer.", messageIndex: data.index,
                                isLastMessage: data.last, isLoading: data.loading, conversationBusy: data.loading })
            compare(visibleNamed(view, "footer").length, data.footer ? 1 : 0)
            compare(visibleNamed(view, "copyButton").length, data.footer ? 1 : 0)
            compare(visibleNamed(view, "regenerateButton").length, data.regenerate ? 1 : 0)
            compare(visibleNamed(view, "disclaimer").length, data.disclaimer ? 1 : 0)
        }

        function test_regenerate_asks_for_the_question_before_the_answer() {
            const view = make({ role: "assistant", content: "An answer.", messageIndex: 3, isLastMessage: true })
            const spy = createTemporaryObject(spyComponent, root, { target: view, signalName: "regenerateRequested" })
            mouseClick(visibleNamed(view, "regenerateButton")[0])
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 2)
        }

        function test_long_message_card_counts_words_and_previews() {
            const text = "  " + "word ".repeat(250) + "\n" + "x".repeat(200)
            const view = make({ role: "user", content: text })
            compare(visibleNamed(view, "wordCount")[0].text, "251 words")
            const preview = visibleNamed(view, "preview")[0].text
            compare(preview.length, 181)
            compare(preview[180], "\u2026")
        }

        function test_error_box_variants_data() {
            return [
                { tag: "offline", message: "The Internet connection appears to be offline.", request: false,
                  header: "Connection Lost", symbol: "wifi.exclamationmark", red: false },
                { tag: "rate limit", message: "Rate limit exceeded. Please wait a moment and try again.", request: true,
                  header: "Something Went Wrong", symbol: "exclamationmark.triangle", red: true },
                { tag: "server", message: "The server encountered an error. Please try again later.", request: false,
                  header: "Something Went Wrong", symbol: "exclamationmark.triangle", red: false },
            ]
        }

        function test_error_box_variants(data) {
            const view = make({ role: "assistant", content: "", streamError: data.message,
                                isRequestError: data.request, isLastMessage: true, messageIndex: 1 })
            compare(visibleNamed(view, "errorHeader")[0].text, data.header)
            compare(visibleNamed(view, "errorSymbol")[0].name, data.symbol)
            const box = visibleNamed(view, "errorBox")[0].item.children[0]
            compare(box.accent, data.red ? Theme.red : Theme.orange)
            compare(visibleNamed(view, "tryAgainButton").length, 1)
            // Only the last answer offers to try again.
            view.isLastMessage = false
            compare(visibleNamed(view, "tryAgainButton").length, 0)
        }

        function test_sheet_titles_data() {
            return [
                { tag: "thoughts with a time", flag: "showThoughtsSheet", props: { generationTimeSeconds: 2.3, hasThoughts: true, thoughts: "why" }, title: "Thought for 2.3s" },
                { tag: "thoughts without a time", flag: "showThoughtsSheet", props: { hasThoughts: true, thoughts: "why" }, title: "Thoughts" },
                { tag: "raw content", flag: "showRawContentModal", props: {}, title: "Raw Content" },
                { tag: "sources", flag: "showSourcesSheet", props: {}, title: "Sources" },
                { tag: "fetched pages", flag: "showURLFetchSheet", props: {}, title: "Links" },
            ]
        }

        function test_sheet_titles(data) {
            const props = Object.assign({ role: "assistant", content: "An answer." }, data.props)
            const view = make(props)
            view[data.flag] = true
            const sheet = findChild(view, "sheetTitle")
            verify(sheet)
            compare(sheet.text, data.title)
            view[data.flag] = false
        }

        // "Copy All" only when there are thoughts: without them it would copy
        // what "Copy Response" does. The footer's icon says what it opens for.
        function test_copy_sheet_offers_copy_all_only_with_thoughts_data() {
            return [
                { tag: "with thoughts", props: { hasThoughts: true, thoughts: "Why." }, copyAll: true },
                { tag: "without", props: {}, copyAll: false },
            ]
        }
        function test_copy_sheet_offers_copy_all_only_with_thoughts(data) {
            const view = make(Object.assign({ role: "assistant", content: "The answer." }, data.props))
            const copyIcon = visibleNamed(view, "copyButton")[0]
            verify(copyIcon)
            compare(copyIcon.Accessible.name, "Copy Text")
            view.showRawContentModal = true
            compare(findChild(view, "copyAllButton").visible, data.copyAll)
            compare(findChild(view, "copyResponseButton").visible, true)
            view.showRawContentModal = false
        }

        function test_copy_feedback_lasts_two_seconds_on_the_clock() {
            const view = make({ role: "assistant", content: "The answer.", hasThoughts: true, thoughts: "Why." })
            view.showRawContentModal = true
            const copyAll = findChild(view, "copyAllButton")
            verify(copyAll)
            compare(copyAll.label, "Copy All")
            copyAll.clicked()
            compare(Pasteboard.text(), "Why.\n\nThe answer.")
            compare(copyAll.label, "Copied All!")
            testClock.advance(1000)
            copyAll.clicked()  // again within the two seconds: the first clear stays
            testClock.advance(999)
            compare(copyAll.label, "Copied All!")
            testClock.advance(1)
            compare(copyAll.label, "Copy All")
            const copyResponse = findChild(view, "copyResponseButton")
            copyResponse.clicked()
            compare(Pasteboard.text(), "The answer.")
            compare(copyResponse.label, "Copied Response!")
            testClock.advance(2000)
            compare(copyResponse.label, "Copy Response")
            view.showRawContentModal = false
        }

        function test_editing_in_place() {
            const view = make({ role: "user", content: "Hello there", messageIndex: 2 })
            const edits = createTemporaryObject(spyComponent, root, { target: view, signalName: "editRequested" })
            const handled = createTemporaryObject(spyComponent, root, { target: view, signalName: "editRequestHandled" })
            // The controller asks for this message to be edited.
            view.editRequestedForMessageIndex = 2
            verify(view.isEditMode)
            compare(view.editedContent, "Hello there")
            compare(handled.count, 1)
            // An empty text saves nothing.
            view.editedContent = "   "
            view.saveEdit()
            compare(edits.count, 0)
            verify(view.isEditMode)
            view.editedContent = "Hello again "
            view.saveEdit()
            compare(edits.count, 1)
            compare(edits.signalArguments[0][0], 2)
            compare(edits.signalArguments[0][1], "Hello again ")
            verify(!view.isEditMode)
            // A changed message leaves edit mode.
            view.editRequestedForMessageIndex = undefined
            view.editRequestedForMessageIndex = 2
            verify(view.isEditMode)
            view.content = "Changed"
            verify(!view.isEditMode)
            compare(view.editedContent, "")
            // Requests for other messages or for answers are not this view's.
            view.editRequestedForMessageIndex = 5
            verify(!view.isEditMode)
        }

        function test_an_edit_keeps_the_attachments_not_removed() {
            const view = make({ role: "user", content: "Look", messageIndex: 0, attachments: [
                { id: "a1", type: "document", fileName: "notes.txt" },
                { id: "a2", type: "document", fileName: "plan.md" }] })
            const edits = createTemporaryObject(spyComponent, root, { target: view, signalName: "editRequested" })
            view.editRequestedForMessageIndex = 0
            verify(view.isEditMode)
            verify(texts(view).indexOf("Your edit starts a new version; the current one is kept.") >= 0)
            let removers = visibleNamed(view, "removeEditAttachmentButton")
            compare(removers.length, 2)
            compare(removers[0].Accessible.name, "Remove notes.txt")
            mouseClick(removers[0])
            removers = visibleNamed(view, "removeEditAttachmentButton")
            compare(removers.length, 1)
            compare(removers[0].Accessible.name, "Remove plan.md")
            // With an attachment kept, a message without text is still one.
            view.editedContent = ""
            view.saveEdit()
            compare(edits.count, 1)
            compare(edits.signalArguments[0][2], ["a1"])
            // Cancelled, the next edit starts with every attachment again.
            view.editRequestedForMessageIndex = undefined
            view.editRequestedForMessageIndex = 0
            compare(visibleNamed(view, "removeEditAttachmentButton").length, 2)
            mouseClick(visibleNamed(view, "removeEditAttachmentButton")[0])
            mouseClick(visibleNamed(view, "removeEditAttachmentButton")[0])
            view.editedContent = " "
            view.saveEdit()
            compare(edits.count, 1)
            view.cancelEdit()
        }

        function test_the_switcher_line_data() {
            return [
                { tag: "answer", role: "assistant", model: "Demo Model", line: "Demo Model" },
                { tag: "question", role: "user", model: "", line: "" },
            ]
        }

        function test_the_switcher_line(data) {
            const view = make({ role: data.role, content: "Text.", messageIndex: 1, versionNumber: 1, versionCount: 3,
                                modelName: data.model })
            const switchers = visibleNamed(view, "versionSwitcher")
            compare(switchers.length, 1)
            compare(visibleNamed(switchers[0], "versionPosition")[0].text, "1/3")
            compare(visibleNamed(switchers[0], "versionModel").length, data.line.length > 0 ? 1 : 0)
            const steps = createTemporaryObject(spyComponent, root, { target: view, signalName: "versionStepRequested" })
            const previous = visibleNamed(switchers[0], "previousVersionButton")[0]
            const next = visibleNamed(switchers[0], "nextVersionButton")[0]
            verify(!previous.enabled)
            mouseClick(next)
            compare(steps.count, 1)
            compare(steps.signalArguments[0][0], 1)
            view.versionsLocked = true
            verify(!next.enabled)
            view.versionCount = 1
            compare(visibleNamed(view, "versionSwitcher").length, 0)
        }
    }
}
