import QtQuick
import QtQuick.Controls.Basic

// A check box that a screen reader's "Toggle" (or "Press") ticks as a click
// would; Qt 6.4's own does nothing on either.
CheckBox {
    function flipByAction() {
        if (!enabled)
            return
        toggle()
        toggled()
        clicked()
    }
    Accessible.onToggleAction: flipByAction()
    Accessible.onPressAction: flipByAction()
}
