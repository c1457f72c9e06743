import QtQuick
import QtTest
import Quorvel

// The phone drawer of the chat container over a stand-in chat: the drag
// threshold both ways, the drawer following the finger within its width,
// the dimming, tapping the dimming, and mouse drags (which select text in
// the chat rather than open the drawer). And the menu symbol's two shapes.
Item {
    id: root
    width: 390
    height: 700

    Component {
        id: sceneComponent
        Item {
            width: root.width
            height: root.height
            property alias drawer: drawer
            property int chatClicks: 0
            // The chat underneath.
            MouseArea {
                anchors.fill: parent
                onClicked: parent.chatClicks += 1
            }
            SidebarDrawer {
                id: drawer
                anchors.fill: parent
            }
        }
    }

    Component {
        id: menuComponent
        MenuToXButton {}
    }

    TestCase {
        name: "SidebarDrawer"
        when: windowShown

        function make(open) {
            const scene = createTemporaryObject(sceneComponent, root)
            verify(scene)
            scene.drawer.isOpen = open
            return scene
        }

        // A finger drag across the middle of the scene, by dx; lifted unless `hold`.
        function swipe(scene, dx, hold) {
            const y = scene.height / 2, x0 = dx > 0 ? 20 : 280
            const touch = touchEvent(scene)
            touch.press(0, scene, x0, y).commit()
            const steps = 12
            for (let i = 1; i <= steps; ++i) {
                touch.move(0, scene, x0 + dx * i / steps, y).commit()
                // Touch moves reach the items with the next frame.
                waitForRendering(scene, 1000)
            }
            if (!hold)
                touch.release(0, scene, x0 + dx, y).commit()
            return touch
        }

        function test_drag_threshold_data() {
            return [
                { tag: "right 80 from closed springs back", open: false, dx: 80, after: false },
                { tag: "right 120 from closed opens", open: false, dx: 120, after: true },
                { tag: "left 80 from open springs back", open: true, dx: -80, after: true },
                { tag: "left 120 from open closes", open: true, dx: -120, after: false },
                { tag: "left from closed does nothing", open: false, dx: -200, after: false },
                { tag: "right from open does nothing", open: true, dx: 200, after: true },
            ]
        }

        function test_drag_threshold(data) {
            const scene = make(data.open)
            swipe(scene, data.dx)
            compare(scene.drawer.isOpen, data.after)
            compare(scene.drawer.dragOffset, 0)
            compare(scene.chatClicks, 0)
        }

        function test_drawer_follows_the_finger_within_its_width_data() {
            return [
                { tag: "opening halfway", open: false, dx: 150, offset: 150, dimming: 0.2 },
                { tag: "opening past the width", open: false, dx: 380, offset: 300, dimming: 0.4 },
                { tag: "closing halfway", open: true, dx: -150, offset: -150, dimming: 0.2 },
                { tag: "closing past the width", open: true, dx: -380, offset: -300, dimming: 0 },
            ]
        }

        function test_drawer_follows_the_finger_within_its_width(data) {
            const scene = make(data.open)
            const touch = swipe(scene, data.dx, true)
            compare(scene.drawer.dragOffset, data.offset)
            fuzzyCompare(scene.drawer.dimmingOpacity, data.dimming, 1e-9)
            touch.release(0, scene, 0, scene.height / 2).commit()
        }

        function test_dimming_data() {
            return [
                { tag: "closed at rest", open: false, offset: 0, dimming: 0 },
                { tag: "closed, a quarter out", open: false, offset: 75, dimming: 0.1 },
                { tag: "closed, fully out", open: false, offset: 300, dimming: 0.4 },
                { tag: "open at rest", open: true, offset: 0, dimming: 0.4 },
                { tag: "open, a quarter in", open: true, offset: -75, dimming: 0.3 },
                { tag: "open, fully in", open: true, offset: -300, dimming: 0 },
            ]
        }

        function test_dimming(data) {
            const scene = make(data.open)
            scene.drawer.dragOffset = data.offset
            fuzzyCompare(scene.drawer.dimmingOpacity, data.dimming, 1e-9)
        }

        function test_tap_on_the_dimming_closes_and_reaches_the_chat_only_when_closed() {
            const scene = make(true)
            mouseClick(scene, 360, 300)
            verify(!scene.drawer.isOpen)
            compare(scene.chatClicks, 0)
            mouseClick(scene, 360, 300)
            compare(scene.chatClicks, 1)
        }

        function test_mouse_drag_closes_but_does_not_open() {
            const scene = make(false)
            mouseDrag(scene, 20, 300, 200, 0)
            verify(!scene.drawer.isOpen)
            scene.drawer.isOpen = true
            mouseDrag(scene, 280, 300, -200, 0)
            verify(!scene.drawer.isOpen)
        }

        function test_no_drag_while_not_interactive() {
            const scene = make(false)
            scene.drawer.interactive = false
            swipe(scene, 200)
            verify(!scene.drawer.isOpen)
            compare(scene.drawer.dragOffset, 0)
        }

        function test_menu_symbol_shapes() {
            const menu = createTemporaryObject(menuComponent, root)
            const top = findChild(menu, "topBar"), middle = findChild(menu, "middleBar"),
                  bottom = findChild(menu, "bottomBar")
            compare([top.offset, middle.opacity, bottom.offset, top.rotation], [-6, 1, 6, 0])
            menu.isX = true
            tryCompare(top, "rotation", 45)
            tryCompare(bottom, "rotation", -45)
            tryCompare(middle, "opacity", 0)
            tryCompare(top, "offset", 0)
            tryCompare(bottom, "offset", 0)
        }
    }
}
