import QtQuick
import QtTest
import Quorvel

// The full-screen image viewer: paging and its controls, dragging to
// dismiss, and zooming one page.
Item {
    id: root
    width: 400
    height: 800

    TestCase {
        id: testCase
        name: "AttachmentsViewer"
        when: windowShown

        // A 40 x 20 PNG, red on the left and blue on the right.
        readonly property string picture: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACgAAAAUCAIAAABwJOjsAAAAJ0lEQVR42mP4z8BANqJA63+GUYtHLR61eNTiUYtHLR61eNTikWMxAGDtHQ7V1k7XAAAAAElFTkSuQmCC"

        function images(n) {
            const out = []
            for (let i = 0; i < n; ++i)
                out.push({ id: "img" + i, type: "image", fileName: "img" + i + ".jpg" })
            return out
        }

        Component {
            id: overlayComponent
            ImageViewerOverlay {
                width: root.width
                height: root.height
            }
        }

        Component {
            id: pageComponent
            ZoomableImagePage {
                width: root.width
                height: root.height
            }
        }

        Component {
            id: spyComponent
            SignalSpy {}
        }

        function makeOverlay(count, initialIndex) {
            const overlay = createTemporaryObject(overlayComponent, root,
                                                  { images: images(count), initialIndex: initialIndex })
            verify(overlay)
            const dismissals = createTemporaryObject(spyComponent, root, { target: overlay, signalName: "dismissed" })
            return { overlay: overlay, dismissals: dismissals }
        }

        function child(item, name) {
            const found = findChild(item, name)
            verify(found, name)
            return found
        }

        // A mouse drag from the middle of the screen in steps, released at the end.
        function drag(item, dx, dy) {
            const x = item.width / 2, y = item.height / 2
            const steps = 10
            mousePress(item, x, y)
            for (let i = 1; i <= steps; ++i)
                mouseMove(item, x + dx * i / steps, y + dy * i / steps)
            mouseRelease(item, x + dx, y + dy)
        }

        function test_one_image_has_no_counter_dots_or_arrows_but_closes() {
            const v = makeOverlay(1, 0)
            verify(!child(v.overlay, "counter").visible)
            verify(!child(v.overlay, "pageDots").visible)
            verify(!child(v.overlay, "previousButton").visible)
            verify(!child(v.overlay, "nextButton").visible)
            const close = child(v.overlay, "closeButton")
            verify(close.visible)
            mouseClick(close)
            compare(v.dismissals.count, 1)
        }

        function test_arrows_page_within_bounds_and_counter_follows() {
            const v = makeOverlay(3, 1)
            const counter = child(v.overlay, "counterText")
            const previous = child(v.overlay, "previousButton")
            const next = child(v.overlay, "nextButton")
            compare(v.overlay.currentIndex, 1)
            compare(counter.text, "2 / 3")
            verify(previous.enabled && next.enabled)

            mouseClick(next)
            compare(v.overlay.currentIndex, 2)
            compare(counter.text, "3 / 3")
            verify(!next.enabled)
            compare(next.color.a.toFixed(2), "0.20")
            mouseClick(next)
            compare(v.overlay.currentIndex, 2)

            mouseClick(previous)
            mouseClick(previous)
            compare(v.overlay.currentIndex, 0)
            compare(counter.text, "1 / 3")
            verify(!previous.enabled)
            compare(previous.color.a.toFixed(2), "0.20")
            compare(next.color.a.toFixed(2), "0.70")
            mouseClick(previous)
            compare(v.overlay.currentIndex, 0)
            // The carousel shows the page the counter names.
            tryCompare(child(v.overlay, "carousel"), "contentX", 0)
        }

        function test_sideways_drag_pages_and_leaves_the_pictures_in_place() {
            const v = makeOverlay(3, 0)
            drag(v.overlay, -300, 10)
            compare(v.overlay.dragOffset, 0)
            verify(!v.overlay.isDraggingVertically)
            tryCompare(v.overlay, "currentIndex", 1)
            compare(child(v.overlay, "counterText").text, "2 / 3")
            compare(v.dismissals.count, 0)
        }

        function test_vertical_drag_dismisses_beyond_100_and_springs_back_otherwise_data() {
            return [
                { tag: "down 101", dy: 101, dismissed: true },
                { tag: "up 101", dy: -101, dismissed: true },
                { tag: "down 99", dy: 99, dismissed: false },
                { tag: "up 99", dy: -99, dismissed: false },
            ]
        }

        function test_vertical_drag_dismisses_beyond_100_and_springs_back_otherwise(data) {
            const v = makeOverlay(2, 0)
            const x = v.overlay.width / 2, y = v.overlay.height / 2
            mousePress(v.overlay, x, y)
            for (let i = 1; i <= 10; ++i)
                mouseMove(v.overlay, x, y + data.dy * i / 10)
            // The pictures follow the finger while it moves.
            verify(v.overlay.isDraggingVertically)
            compare(v.overlay.dragOffset, data.dy)
            compare(child(v.overlay, "carousel").y, data.dy)
            mouseRelease(v.overlay, x, y + data.dy)
            verify(!v.overlay.isDraggingVertically)
            compare(v.dismissals.count, data.dismissed ? 1 : 0)
            if (!data.dismissed)
                tryCompare(v.overlay, "dragOffset", 0)
            compare(v.overlay.currentIndex, 0)
        }

        function test_backdrop_lightens_with_the_drag_to_at_most_half() {
            const v = makeOverlay(1, 0)
            const backdrop = child(v.overlay, "backdrop")
            const cases = [[0, 1], [60, 0.8], [-60, 0.8], [150, 0.5], [-900, 0.5]]
            for (const [offset, opacity] of cases) {
                v.overlay.dragOffset = offset
                fuzzyCompare(backdrop.opacity, opacity, 1e-9, "offset " + offset)
            }
        }

        function test_undecodable_picture_shows_the_notice() {
            const page = createTemporaryObject(pageComponent, root, { attachment: { id: "no-such-image" } })
            verify(!page.hasImage)
            verify(child(page, "loadFailure").visible)
            verify(findChild(page, "loadFailure").children[1].text === "Unable to load image")
            verify(!child(page, "picture").visible)
        }

        // Two fingers on the page, spread or pinched horizontally about its
        // centre from `from` to `to` pixels apart; lifted when `lift`.
        function pinch(item, from, to, lift) {
            const cx = item.width / 2, cy = item.height / 2
            const touch = touchEvent(item)
            touch.press(0, item, cx - from / 2, cy).press(1, item, cx + from / 2, cy).commit()
            const steps = 20
            for (let i = 1; i <= steps; ++i) {
                const d = from + (to - from) * i / steps
                touch.move(0, item, cx - d / 2, cy).move(1, item, cx + d / 2, cy).commit()
                // Touch moves reach the items with the next frame.
                waitForRendering(item, 1000)
            }
            if (lift)
                touch.release(0, item, cx - to / 2, cy).release(1, item, cx + to / 2, cy).commit()
            return touch
        }

        function test_pinch_zooms_never_below_one_and_double_tap_restores() {
            const page = createTemporaryObject(pageComponent, root, { source: testCase.picture })
            tryVerify(() => page.hasImage)
            verify(!child(page, "loadFailure").visible)

            // Pinched in: smaller while the fingers are down, back to 1 after.
            const cx = page.width / 2, cy = page.height / 2
            const touch = pinch(page, 300, 120, false)
            verify(page.zoomScale < 0.8, "zoom while pinching: " + page.zoomScale)
            touch.release(0, page, cx - 60, cy).release(1, page, cx + 60, cy).commit()
            compare(page.zoomScale, 1)
            compare(page.lastZoomScale, 1)

            // Spread: the zoom stays, and the next pinch starts from it.
            pinch(page, 100, 250, true)
            verify(page.zoomScale > 1.5, "zoom after spreading: " + page.zoomScale)
            compare(page.lastZoomScale, page.zoomScale)
            compare(child(page, "picture").scale, page.zoomScale)
            const spread = page.zoomScale
            pinch(page, 150, 250, true)
            verify(page.zoomScale > spread * 1.3, "zoom after spreading again: " + page.zoomScale)

            // A double tap with one finger.
            for (let tap = 0; tap < 2; ++tap) {
                const finger = touchEvent(page)
                finger.press(0, page, cx, cy).commit()
                finger.release(0, page, cx, cy).commit()
            }
            compare(page.lastZoomScale, 1)
            tryCompare(page, "zoomScale", 1)
        }
}
}
