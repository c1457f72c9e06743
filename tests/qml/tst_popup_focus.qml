import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Quorvel

// Sheets and alerts take the keyboard when they open, keep it while they are
// up (nothing behind a modal one can take it), and give it back when they
// close; Escape closes the one on top.
Item {
    id: root
    width: 390
    height: 800

    TextField {
        id: behind
        objectName: "behind"
        width: 200
    }

    Component {
        id: sheetComponent
        Sheet {
            title: "Thoughts"
        }
    }

    Component {
        id: alertComponent
        DeleteChatAlert {}
    }

    TestCase {
        name: "PopupFocus"
        when: windowShown

        function test_a_sheet_takes_the_keyboard_and_gives_it_back() {
            behind.text = ""
            behind.forceActiveFocus()
            verify(behind.activeFocus)
            const sheet = createTemporaryObject(sheetComponent, root)
            sheet.open()
            tryCompare(sheet, "opened", true)
            verify(sheet.activeFocus)
            keyClick(Qt.Key_Z)
            keyClick(Qt.Key_Return)
            compare(behind.text, "", "typing stays out of the field behind")
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            tryVerify(() => behind.activeFocus)
            keyClick(Qt.Key_A)
            compare(behind.text, "a")
        }

        function test_nothing_behind_a_modal_alert_keeps_the_keyboard() {
            behind.text = ""
            behind.forceActiveFocus()
            const alert = createTemporaryObject(alertComponent, root)
            alert.open()
            tryCompare(alert, "opened", true)
            verify(alert.activeFocus)
            // A view behind asking for the keyboard once the window is up.
            behind.forceActiveFocus()
            tryVerify(() => alert.activeFocus)
            keyClick(Qt.Key_X)
            compare(behind.text, "")
            // Escape cancels the alert and the field behind has the keyboard again.
            let cancelled = false
            alert.cancelled.connect(() => cancelled = true)
            keyClick(Qt.Key_Escape)
            tryCompare(alert, "visible", false)
            verify(cancelled)
            tryVerify(() => behind.activeFocus)
        }
    }
}
