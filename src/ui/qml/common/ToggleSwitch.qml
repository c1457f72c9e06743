import QtQuick
import QtQuick.Controls.Basic

// A switch that a screen reader's "Toggle" (or "Press") flips as a click would;
// Qt 6.4's own does nothing on either.
Switch {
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
