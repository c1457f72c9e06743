import QtQuick
import QtTest
import Quorvel

// The attachments of a sent message and the strip of pending ones: how they
// are laid out, what they say, and what a tap reports.
Item {
    id: root
    width: 400
    height: 600

    function attachment(id, type, fileName) {
        return { id: id, type: type, fileName: fileName, thumbnailBase64: "", hasImageData: false,
                 fileSize: 0, processingState: "completed" }
    }

    Component {
        id: indicatorComponent
        MessageAttachmentIndicator {}
    }

    Component {
        id: chipComponent
        AttachmentPreviewChip {}
    }

    Component {
        id: barComponent
        AttachmentPreviewBar {
            width: root.width
            model: ListModel {
                ListElement { attachmentId: "first"; type: "image"; fileName: "photo.jpg"; state: "processing"; fileSize: 2048 }
                ListElement { attachmentId: "second"; type: "document"; fileName: "notes.md"; state: "completed"; fileSize: 300 }
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "AttachmentsViews"
        when: windowShown

        function children(item, name) {
            const out = []
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.objectName === name)
                    out.push(c)
                out.push(...children(c, name))
            }
            return out
        }

        function thumbnailsOf(row) {
            const out = []
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].hasOwnProperty("isLoaded"))
                    out.push(row.children[i])
            return out
        }

        function test_images_form_rows_of_three_aligned_trailing_then_documents() {
            const indicator = createTemporaryObject(indicatorComponent, root, { attachments: [
                attachment("i1", "image", "1.jpg"), attachment("d1", "document", "report.pdf"),
                attachment("i2", "image", "2.jpg"), attachment("i3", "image", "3.jpg"),
                attachment("i4", "image", "4.jpg"), attachment("d2", "document", "NOTES.MD"),
            ] })
            compare(indicator.imageAttachments.map(a => a.id), ["i1", "i2", "i3", "i4"])
            compare(indicator.documentAttachments.map(a => a.id), ["d1", "d2"])

            const grid = findChild(indicator, "imageGrid")
            const rows = children(grid, "imageRow")
            compare(rows.length, 2)
            const first = thumbnailsOf(rows[0]), second = thumbnailsOf(rows[1])
            compare(first.map(t => t.attachment.id), ["i1", "i2", "i3"])
            compare(second.map(t => t.attachment.id), ["i4"])
            for (const t of first.concat(second))
                compare([t.width, t.height], [80, 80])
            compare(rows[0].width, 3 * 80 + 2 * 4)
            compare(rows[1].y - rows[0].y, 80 + 4)
            // The short row ends where the full one does.
            compare(rows[1].x + rows[1].width, rows[0].x + rows[0].width)
            verify(rows[1].x > rows[0].x)

            const chips = children(indicator, "fileName")
            compare(chips.map(t => t.text), ["report.pdf", "NOTES.MD"])
            const symbols = children(indicator, "kindSymbol")
            compare(symbols.map(s => s.name), ["doc.richtext", "text.document"])
            // Below the images, in order.
            verify(chips[0].mapToItem(indicator, 0, 0).y > grid.y + grid.height)
            verify(chips[1].mapToItem(indicator, 0, 0).y > chips[0].mapToItem(indicator, 0, 0).y)
        }

        function test_only_documents_leave_out_the_grid() {
            const indicator = createTemporaryObject(indicatorComponent, root,
                                                    { attachments: [attachment("d", "document", "table.csv")] })
            verify(!findChild(indicator, "imageGrid").visible)
            compare(children(indicator, "kindSymbol")[0].name, "tablecells")
        }

        function test_a_thumbnail_without_picture_is_a_placeholder_that_reports_taps() {
            const indicator = createTemporaryObject(indicatorComponent, root, { attachments: [
                attachment("i1", "image", "1.jpg"), attachment("i2", "image", "2.jpg")] })
            const taps = createTemporaryObject(spyComponent, root, { target: indicator, signalName: "imageTapped" })
            const rows = children(findChild(indicator, "imageGrid"), "imageRow")
            const thumbnails = thumbnailsOf(rows[0])
            verify(!thumbnails[1].isLoaded)
            verify(findChild(thumbnails[1], "placeholder").visible)
            // Without a controller there is no viewer to open; the tap is
            // still reported, and nothing fails.
            mouseClick(thumbnails[1])
            compare(taps.count, 1)
            compare(taps.signalArguments[0][0], "i2")
        }

        function test_pending_chip_says_how_far_the_attachment_got_data() {
            return [
                { tag: "processing", state: "processing", status: "Processing...", red: false },
                { tag: "failed", state: "failed", status: "Failed", red: true },
                { tag: "pending", state: "pending", status: "1.0 MB", red: false },
                { tag: "completed", state: "completed", status: "1.0 MB", red: false },
            ]
        }

        function test_pending_chip_says_how_far_the_attachment_got(data) {
            const chip = createTemporaryObject(chipComponent, root, { attachmentId: "a", type: "document",
                fileName: "paper.PDF", processingState: data.state, fileSize: 1048576 })
            const status = findChild(chip, "statusText")
            compare(status.text, data.status)
            compare(Qt.colorEqual(status.color, Theme.red), data.red)
            compare(findChild(chip, "kindSymbol").name, "doc.richtext")
            verify(!chip.showsThumbnail)
        }

        function test_pending_chip_is_at_most_200_wide_and_its_button_removes() {
            const chip = createTemporaryObject(chipComponent, root, { attachmentId: "a", type: "document",
                fileName: "a rather long file name that cannot possibly fit on the chip.txt", fileSize: 1023 })
            const removals = createTemporaryObject(spyComponent, root, { target: chip, signalName: "removeRequested" })
            compare(findChild(chip, "statusText").text, "1023 B")
            compare(chip.width, 200 + 6)
            const name = findChild(chip, "fileName")
            verify(name.truncated)
            const button = findChild(chip, "removeButton")
            // Over the top trailing corner of the whole chip.
            compare(button.x + button.width, chip.width)
            compare(button.y, 0)
            mouseClick(button)
            compare(removals.count, 1)
        }

        function test_bar_shows_each_pending_attachment_and_reports_which_to_remove() {
            const bar = createTemporaryObject(barComponent, root)
            const removals = createTemporaryObject(spyComponent, root, { target: bar, signalName: "removeRequested" })
            const names = children(bar, "fileName")
            compare(names.map(t => t.text), ["photo.jpg", "notes.md"])
            compare(children(bar, "statusText").map(t => t.text), ["Processing...", "300 B"])
            const buttons = children(bar, "removeButton")
            mouseClick(buttons[1])
            compare(removals.count, 1)
            compare(removals.signalArguments[0][0], "second")
        }
    }
}
