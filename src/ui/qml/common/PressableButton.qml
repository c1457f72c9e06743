import QtQuick
import QtQuick.Templates as T

// The base of every plain button: Qt 6.4's buttons answer a screen reader's
// "Press" without doing anything, so the action is carried out here as a
// click would be.
T.AbstractButton {
    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (enabled) clicked()
}
