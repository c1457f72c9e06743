import QtQuick
import QtQuick.Controls.Basic

// A styled button with a label that a screen reader's "Press" clicks (Qt 6.4's
// own does nothing on it).
Button {
    Accessible.onPressAction: if (enabled) clicked()
}
