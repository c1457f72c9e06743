import QtQuick
import QtTest
import Quorvel

// The views of a streamed answer and its reasoning: chunk views kept by id
// while the answer grows, table placeholders until the answer ends, the
// reasoning status row's cases.
Item {
    id: root
    width: 390
    height: 800

    Component {
        id: chunkedComponent
        ChunkedContentView {
            width: 390
        }
    }

    Component {
        id: thinkingBoxComponent
        CollapsibleThinkingBox {
            width: 390
        }
    }

    Component {
        id: userTextComponent
        AdaptiveMarkdownText {
            width: 390
        }
    }

    function chunk(id, content, isComplete, type) {
        return { id: id, type: type || "paragraph", language: "", content: content, isComplete: isComplete }
    }

    TestCase {
        name: "ChunkedContent"
        when: windowShown

        // The Markdown block drawing a chunk view's text while it is not segmented.
        function markdownBlockOf(chunkView) {
            const text = chunkView.contentItem
            return text ? findMarkdownBlock(findChild(text, "markdownFallback").item) : null
        }

        function test_completed_chunk_views_survive_refreshes_of_the_working_chunk() {
            const code = chunk("codeblock_1", "```swift\nlet x = 1\n```", true, "codeBlock")
            const view = createTemporaryObject(chunkedComponent, root, {
                isStreaming: true,
                chunks: [code, chunk("working_current", "\n\nThe first", false)]
            })
            const codeView = view.chunkViewAt(0)
            const codeText = codeView.contentItem
            const working = view.chunkViewAt(1)
            verify(codeText.isSegmented)
            const workingBlock = markdownBlockOf(working)
            const builds = workingBlock.buildCount
            const appends = workingBlock.appendCount

            const refreshes = ["\n\nThe first words", "\n\nThe first words of", "\n\nThe first words of it."]
            for (let i = 0; i < refreshes.length; ++i) {
                view.chunks = [code, chunk("working_current", refreshes[i], false)]
                compare(view.count, 2)
                verify(view.chunkViewAt(0) === codeView, "the code block's view was made again")
                verify(codeView.contentItem === codeText)
                verify(view.chunkViewAt(1) === working, "the working chunk's view was made again")
                verify(markdownBlockOf(working) === workingBlock)
            }
            // Each refresh only adds words at the end: appended, never built again.
            compare(workingBlock.appendCount, appends + refreshes.length)
            compare(workingBlock.buildCount, builds)
            compare(working.content, "\n\nThe first words of it.")

            // The paragraph completes under a new id and the next one starts:
            // the view that drew its words goes on drawing it, its document
            // kept (plain Markdown needs no other view), and the next working
            // chunk gets a view of its own.
            const paragraph = chunk("paragraph_2", "\n\nThe first words of it.", true)
            view.chunks = [code, paragraph, chunk("working_current", "\n\n", false)]
            compare(view.count, 3)
            verify(view.chunkViewAt(0) === codeView)
            verify(view.chunkViewAt(1) === working, "the completed paragraph's view was made again")
            verify(view.chunkViewAt(2) !== working)
            compare(working.chunkId, "paragraph_2")
            compare(working.isComplete, true)
            verify(working.contentItem.isSegmented, "a completed chunk is segmented at once")
            verify(!working.contentItem.showsSegments)
            verify(markdownBlockOf(working) === workingBlock, "the completed paragraph's document was made again")
            compare(workingBlock.isStreaming, false)
            compare(workingBlock.buildCount, builds, "the completed paragraph was built again")

            // The last block completes with nothing after it: the working
            // chunk's place is taken, the others stay.
            const paragraphView = view.chunkViewAt(1)
            view.chunks = [code, paragraph, chunk("paragraph_3", "The end.", true)]
            compare(view.count, 3)
            verify(view.chunkViewAt(0) === codeView, "the completed chunks' views were made again")
            verify(view.chunkViewAt(1) === paragraphView, "the completed chunks' views were made again")
            compare(view.chunkViewAt(2).content, "The end.")
        }

        function test_completed_chunks_are_typeset_while_the_working_chunk_is_plain_markdown() {
            const math = "Area \\(x^2\\) here"
            const view = createTemporaryObject(chunkedComponent, root, {
                isStreaming: true,
                chunks: [chunk("paragraph_1", math, true), chunk("working_current", "\n\n" + math, false)]
            })
            const done = view.chunkViewAt(0).contentItem
            const working = view.chunkViewAt(1).contentItem
            verify(done.isSegmented)
            verify(done.showsSegments)
            compare(done.segmentCount, 1)  // the formula flows inside its sentence
            verify(!working.showsSegments)
            compare(working.isStreaming, true)
            compare(done.isStreaming, false)
        }

        function test_tables_wait_behind_a_placeholder_until_the_answer_ends() {
            const table = "| a | b |\n|---|---|\n| 1 | 2 |"
            const view = createTemporaryObject(chunkedComponent, root, {
                isStreaming: true,
                chunks: [chunk("paragraph_1", "Intro", true), chunk("table_2", table, true, "table"),
                         chunk("working_table", "| c | d |\n|---", false, "table")]
            })
            const intro = view.chunkViewAt(0).contentItem
            const tableView = view.chunkViewAt(1)
            for (const i of [1, 2]) {
                const placeholder = view.chunkViewAt(i).contentItem
                verify(view.chunkViewAt(i).showsTablePlaceholder)
                compare(placeholder.height, 48)
                compare(findChild(placeholder, "placeholderLabel").text, "Generating table")
            }

            view.chunks = [chunk("paragraph_1", "Intro", true), chunk("table_2", table, true, "table")]
            view.isStreaming = false
            verify(view.chunkViewAt(1) === tableView)
            verify(!tableView.showsTablePlaceholder)
            const text = tableView.contentItem
            verify(text.isSegmented)
            verify(text.showsSegments)
            compare(text.segmentCount, 1)
            verify(view.chunkViewAt(0).contentItem === intro, "streaming's end redraws only tables")
        }

        // A long answer's completed blocks are drawn as groups (one view, one
        // document): a group must look exactly as its blocks did drawn apart,
        // or the text on screen would move the moment they are grouped.
        function test_a_group_of_blocks_is_drawn_as_its_blocks_were() {
            const blocks = ["## Section 1", "1. An item of a numbered list, long enough to wrap over two lines here.",
                            "2. The next item, drawn apart by the chunker.", "```python\nprint(1)\n```",
                            "A paragraph with **bold** and `code` after the code.", "> A quote.", "- a\n- b",
                            "   ", "### A smaller heading", "The last words."]
            const chunks = blocks.map((b, i) => chunk("c" + i, (i ? "\n\n" : "") + b, true))
            for (let k = 1; k <= chunks.length; ++k) {
                const apart = createTemporaryObject(chunkedComponent, root, { chunks: chunks.slice(0, k) })
                const group = createTemporaryObject(chunkedComponent, root, {
                    chunks: [chunk("g", chunks.slice(0, k).map(c => c.content).join("\u001e"), true)]
                })
                compare(apart.count, k)
                compare(group.count, 1)
                compare(group.implicitHeight, apart.implicitHeight, "the first " + k + " blocks")
            }
        }

        function test_a_blank_working_chunk_takes_only_its_spacing() {
            const view = createTemporaryObject(chunkedComponent, root, {
                isStreaming: true,
                chunks: [chunk("paragraph_1", "Hello world.", true)]
            })
            const alone = view.implicitHeight
            verify(alone > 10)
            view.chunks = [chunk("paragraph_1", "Hello world.", true), chunk("working_current", "\n\n", false)]
            compare(view.chunkViewAt(1).contentItem, null)
            // The column places its items when the scene is next polished.
            tryCompare(view, "implicitHeight", alone + 12)
            view.chunks = [chunk("paragraph_1", "Hello world.", true), chunk("working_current", "\n\nNext", false)]
            tryVerify(() => view.implicitHeight > alone + 12 + 10)
        }

        function test_a_new_colour_scheme_redraws_completed_chunks() {
            const view = createTemporaryObject(chunkedComponent, root, {
                isStreaming: true,
                chunks: [chunk("paragraph_1", "Some **bold** words", true)]
            })
            const text = view.chunkViewAt(0).contentItem
            verify(text.isSegmented)
            const markdown = findMarkdownBlock(text)
            const builds = markdown.buildCount
            view.isStreaming = false
            compare(markdown.buildCount, builds, "a completed paragraph ignores the end of streaming")
            view.isDarkMode = true
            compare(markdown.buildCount, builds + 1)
        }

        function findMarkdownBlock(item) {
            if (item.buildCount !== undefined)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findMarkdownBlock(item.children[i])
                if (found)
                    return found
            }
            return null
        }
    }

    TestCase {
        name: "CollapsibleThinkingBox"
        when: windowShown

        function test_status_cases_data() {
            return [
                { tag: "time wins over streaming", time: 12, streaming: true, summary: "Looking up",
                  status: "thoughtFor", text: "Thought for 12.0s", dots: false, shimmer: false },
                { tag: "time alone", time: 3.25, streaming: false, summary: "",
                  status: "thoughtFor", text: "Thought for 3.2s", dots: false, shimmer: false },
                { tag: "summary while streaming", time: undefined, streaming: true, summary: "Comparing both options",
                  status: "summary", text: "Comparing both options", dots: false, shimmer: true },
                { tag: "empty summary while streaming", time: null, streaming: true, summary: "",
                  status: "streaming", text: "Thinking", dots: true, shimmer: true },
                { tag: "summary after streaming", time: undefined, streaming: false, summary: "Stale",
                  status: "idle", text: "Thinking", dots: false, shimmer: false },
            ]
        }

        function test_status_cases(data) {
            const box = createTemporaryObject(thinkingBoxComponent, root, {
                generationTimeSeconds: data.time,
                isStreaming: data.streaming,
                thinkingSummary: data.summary,
                thinkingText: "The reasoning itself is never shown here"
            })
            compare(box.statusCase, data.status)
            compare(box.statusText, data.text)
            const status = findChild(box, "thinkingStatus").item
            const shown = visibleTexts(status)
            compare(shown[0], data.text)
            verify(shown.indexOf("The reasoning itself is never shown here") < 0)
            compare(findChild(status, "shimmer") !== null, data.shimmer)
            compare(hasDots(status), data.dots)
        }

        function test_tapping_reports_it() {
            const box = createTemporaryObject(thinkingBoxComponent, root, { isStreaming: true })
            const spy = createTemporaryObject(signalSpy, root, { target: box, signalName: "tapped" })
            mouseClick(box, box.width - 10, box.height / 2)
            compare(spy.count, 1)
        }

        function test_a_long_summary_stays_on_one_line() {
            const box = createTemporaryObject(thinkingBoxComponent, root, {
                isStreaming: true,
                thinkingSummary: "A summary far too long for one line of a phone screen, so it is cut at its end"
            })
            const label = findChild(box, "thinkingStatus").item
            verify(label.truncated)
            verify(label.width < box.width - 12)
            verify(box.height < 40)
        }

        function visibleTexts(item) {
            let out = []
            if (item.visible === false || item.objectName === "shimmer")
                return out
            if (item.text !== undefined && item.font !== undefined && item.text.length > 0)
                out.push(item.text)
            for (let i = 0; i < item.children.length; ++i)
                out = out.concat(visibleTexts(item.children[i]))
            return out
        }

        function hasDots(item) {
            if (item.objectName === "shimmer")
                return false
            if (item.diameter === 4 && item.delay !== undefined)
                return true
            for (let i = 0; i < item.children.length; ++i)
                if (hasDots(item.children[i]))
                    return true
            return false
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    TestCase {
        name: "UserMessageText"
        when: windowShown

        function markdownBlock(item) {
            if (item.buildCount !== undefined)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = markdownBlock(item.children[i])
                if (found)
                    return found
            }
            return null
        }

        function test_the_users_text_is_shown_as_written() {
            const view = createTemporaryObject(userTextComponent, root, {
                content: "See [1](#cite-1~https%3A%2F%2Fwww.example.com~Title) and \\(x^2\\)"
            })
            const edit = findChild(view, "markdown")
            const block = markdownBlock(edit)
            const plain = block.getText(0, block.length)
            verify(plain.indexOf("example.com") < 0, "citation links are left alone: " + plain)
            verify(plain.indexOf("x^2") >= 0, "no formulas are typeset: " + plain)
            compare(edit.selectByMouse, false)
            compare(view.implicitHeight, edit.implicitHeight)
        }
    }
}
