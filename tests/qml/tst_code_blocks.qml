import QtQuick
import QtTest
import Quorvel

// Code blocks drawn apart: the header's Copy button copies the code alone and
// says so for two seconds of the clock, Wrap switches long lines between
// scrolling and wrapping, a block still arriving grows in its own view; and
// every message's menu copies its text as shown or as Markdown.
Item {
    id: root
    width: 390
    height: 844

    Component {
        id: markdownComponent
        MarkdownView {
            width: 390
        }
    }

    Component {
        id: messageComponent
        MessageView {
            width: 390
        }
    }

    function codeViews(item) {
        let out = []
        if (item.wraps !== undefined && item.findMatchCount !== undefined)
            return [item]
        for (let i = 0; i < item.children.length; ++i)
            out = out.concat(codeViews(item.children[i]))
        return out
    }

    TestCase {
        name: "CodeBlocks"
        when: windowShown

        function test_copy_takes_the_code_alone_and_says_so_for_two_seconds() {
            const view = createTemporaryObject(markdownComponent, root, {
                markdown: "Before.\n\n```python\ndef f():\n    return 1\n```\n\nAfter."
            })
            const blocks = codeViews(view)
            compare(blocks.length, 1)
            compare(findChild(blocks[0], "codeLanguage").text, "python")
            const copy = findChild(blocks[0], "copyCodeButton")
            compare(copy.Accessible.name, "Copy Code")
            compare(copy.label, "Copy")
            mouseClick(copy)
            compare(Pasteboard.text(), "def f():\n    return 1")
            compare(copy.label, "Copied")
            testClock.advance(1999)
            compare(copy.label, "Copied")
            testClock.advance(1)
            compare(copy.label, "Copy")
        }

        function test_long_lines_scroll_unless_wrapped() {
            const line = "x = [" + "1234567890, ".repeat(20) + "]"
            const view = createTemporaryObject(markdownComponent, root, { markdown: "```\n" + line + "\n```" })
            const block = codeViews(view)[0]
            const scroller = findChild(block, "codeScroller")
            const text = findChild(block, "codeText")
            verify(block.scrolls)
            verify(scroller.contentWidth > scroller.width)
            const unwrapped = block.implicitHeight
            const wrap = findChild(block, "wrapButton")
            mouseClick(wrap)
            verify(block.wraps)
            verify(!block.scrolls)
            verify(text.lineCount > 1)
            verify(block.implicitHeight > unwrapped)
            mouseClick(wrap)
            verify(!block.wraps)
            compare(block.implicitHeight, unwrapped)
        }

        function test_code_text_is_selectable_in_a_block_that_scrolls() {
            const line = "selectable = [" + "1234567890, ".repeat(20) + "]"
            const view = createTemporaryObject(markdownComponent, root, { markdown: "```\n" + line + "\n```" })
            const block = codeViews(view)[0]
            verify(block.scrolls)
            const text = findChild(block, "codeText")
            mousePress(text, 2, text.height / 2)
            mouseMove(text, 60, text.height / 2)
            mouseMove(text, 120, text.height / 2)
            mouseRelease(text, 120, text.height / 2)
            verify(text.selectedText.length > 5, "selected: " + text.selectedText)
            compare(findChild(block, "codeScroller").contentX, 0)
        }

        function test_a_block_still_arriving_grows_in_its_own_view() {
            const view = createTemporaryObject(markdownComponent, root, {
                isStreaming: true, markdown: "Here:\n\n```sh\nls"
            })
            let block = codeViews(view)[0]
            compare(block.code, "ls")
            compare(block.language, "sh")
            const height = block.implicitHeight
            view.markdown = "Here:\n\n```sh\nls\ncd /tmp"
            compare(codeViews(view)[0], block, "the block's view was made again")
            compare(block.code, "ls\ncd /tmp")
            verify(block.implicitHeight > height)
        }

        function test_every_message_copies_as_text_or_as_markdown_data() {
            return [
                { tag: "answer", role: "assistant", items: ["Copy", "Copy as Markdown"],
                  content: "See **this** [1](#cite-1~https%3A%2F%2Fwww.example.org~E) and `x`." },
                { tag: "question", role: "user", items: ["Resend", "Copy", "Copy as Markdown", "Edit"],
                  content: "Is **this** right?" },
            ]
        }

        function test_every_message_copies_as_text_or_as_markdown(data) {
            const view = createTemporaryObject(messageComponent, root, { role: data.role, content: data.content })
            const menu = findChild(view, data.role === "user" ? "userMenu" : "answerMenu")
            // Inside the bubble: a question sits at the trailing edge.
            mouseClick(view, data.role === "user" ? view.width - 30 : view.width / 2, 20, Qt.RightButton)
            tryVerify(() => menu.opened)
            // The entries shown (a message without versions has none to delete).
            const items = []
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i).visible)
                    items.push(menu.itemAt(i).text)
            }
            compare(items, data.items)
            menu.itemAt(items.indexOf("Copy")).triggered()
            compare(Pasteboard.text(), data.role === "user" ? "Is this right?" : "See this example.org and x.")
            menu.itemAt(items.indexOf("Copy as Markdown")).triggered()
            compare(Pasteboard.text(), data.role === "user" ? data.content
                                                            : "See **this** [1](https://www.example.org) and `x`.")
            menu.close()
        }
    }
}
