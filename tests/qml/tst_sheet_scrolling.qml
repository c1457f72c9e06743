import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Quorvel

// A sheet keeps the control with the keyboard focus in view as Tab and
// Shift+Tab move through a content taller than the sheet, whether it is a
// scrolled column or a list.
Item {
    id: root
    width: 390
    height: 700

    Component {
        id: columnSheet
        Sheet {
            title: "Column"
            property alias scroller: flick
            Flickable {
                id: flick
                anchors.fill: parent
                contentWidth: width
                contentHeight: column.implicitHeight
                Column {
                    id: column
                    width: flick.width
                    spacing: 30
                    Repeater {
                        model: 25
                        TextButton {
                            required property int index
                            objectName: "control" + index
                            text: "Control " + index
                            focusPolicy: Qt.TabFocus
                        }
                    }
                }
            }
        }
    }

    Component {
        id: listSheet
        Sheet {
            title: "List"
            property alias scroller: list
            ListView {
                id: list
                anchors.fill: parent
                model: 25
                spacing: 30
                // Every row made, so that Tab can reach the last one.
                cacheBuffer: 100000
                delegate: ToggleSwitch {
                    required property int index
                    objectName: "control" + index
                    text: "Switch " + index
                    focusPolicy: Qt.TabFocus
                }
            }
        }
    }

    TestCase {
        name: "SheetScrolling"
        when: windowShown

        function test_the_focused_control_stays_in_view_data() {
            return [{tag: "column", sheet: columnSheet}, {tag: "list", sheet: listSheet}]
        }

        function test_the_focused_control_stays_in_view(data) {
            const sheet = createTemporaryObject(data.sheet, root)
            sheet.open()
            tryCompare(sheet, "opened", true)
            const scroller = sheet.scroller
            verify(scroller.contentHeight > scroller.height * 2)

            function inView(item) {
                const top = item.mapToItem(scroller, 0, 0).y
                return top >= 0 && top + item.height <= scroller.height
            }
            // Past the toolbar button, down to the last control, then back up.
            let seen = 0
            for (let i = 0; i < 26; ++i) {
                keyClick(Qt.Key_Tab)
                const focused = sheet.contentItem.Window.activeFocusItem
                if (!focused.objectName.startsWith("control"))
                    continue
                ++seen
                verify(inView(focused), focused.objectName + " shown")
            }
            compare(seen, 25)
            verify(scroller.contentY > 0)
            for (let i = 0; i < 26; ++i) {
                keyClick(Qt.Key_Tab, Qt.ShiftModifier)
                const focused = sheet.contentItem.Window.activeFocusItem
                if (focused.objectName.startsWith("control"))
                    verify(inView(focused), focused.objectName + " shown going back")
            }
        }
    }
}
