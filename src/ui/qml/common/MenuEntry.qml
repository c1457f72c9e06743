import QtQuick
import QtQuick.Controls.Basic

// A menu entry that a screen reader's "Press" triggers as a click would (Qt
// 6.4's own does nothing on it), closing its menu the same way.
MenuItem {
    Accessible.onPressAction: {
        if (!enabled)
            return
        clicked()
        triggered()
        if (menu)
            menu.dismiss()
    }
}
