import QtQuick
import QtQuick.Controls.Basic

// A radio button that a screen reader's "Press" (or "Toggle") chooses as a
// click would; Qt 6.4's own does nothing on either.
RadioButton {
    function chooseByAction() {
        if (!enabled || checked)
            return
        toggle()
        toggled()
        clicked()
    }
    Accessible.onPressAction: chooseByAction()
    Accessible.onToggleAction: chooseByAction()
}
