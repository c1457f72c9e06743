import QtQuick
import QtQuick.Controls.Basic
import Quorvel

ApplicationWindow {
    id: window
    width: 390
    height: 844
    visible: true
    title: "Quorvel"
    color: palette.window

    ContentView {
        anchors.fill: parent
    }
}
