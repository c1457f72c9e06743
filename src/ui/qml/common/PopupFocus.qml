import QtQuick
import QtQuick.Templates as T

// Gives the keyboard to a popup when it opens and, when it closes, back to
// the item that had it before (when that item is still there to take it).
// While a modal popup is open, nothing behind it keeps the keyboard: an item
// there that takes the focus (a field asking for it once the window is up)
// gives it back at once. Declare it inside the popup:
// `PopupFocus { popup: thePopup; initialItem: field }`.
Item {
    id: keeper

    required property T.Popup popup
    // What takes the keyboard inside the popup; the popup itself when unset.
    property Item initialItem: null
    property Item previous: null

    readonly property Item focused: Window.activeFocusItem

    visible: false
    width: 0
    height: 0

    function takeFocus() {
        if (initialItem && initialItem.visible && initialItem.enabled)
            initialItem.forceActiveFocus()
        else
            popup.forceActiveFocus()
    }

    // Whether the item is in a popup (this one or one above it).
    function inPopup(item) {
        const overlay = T.Overlay.overlay
        for (let p = item; p; p = p.parent)
            if (p === overlay)
                return true
        return false
    }

    onFocusedChanged: {
        if (popup.opened && popup.modal && focused && !inPopup(focused))
            Qt.callLater(() => {
                if (keeper.popup.opened && keeper.focused && !keeper.inPopup(keeper.focused))
                    keeper.takeFocus()
            })
    }

    Connections {
        target: keeper.popup
        function onAboutToShow() {
            const active = keeper.focused
            keeper.previous = active && !keeper.inPopup(active) ? active : null
        }
        function onOpened() {
            keeper.takeFocus()
        }
        function onClosed() {
            const item = keeper.previous
            keeper.previous = null
            if (item && item.visible && item.enabled)
                item.forceActiveFocus()
        }
    }
}
