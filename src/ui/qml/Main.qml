import QtQuick
import QtQuick.Controls.Basic
import Quorvel

ApplicationWindow {
    id: window
    width: 390
    height: 844
    // Room for the top bar, a few messages and the composer.
    minimumWidth: 360
    minimumHeight: 560
    visible: true
    title: "Quorvel"

    // --dark / --light force a look; otherwise the system palette decides.
    readonly property bool isDarkMode: forcedScheme.length > 0
                                       ? forcedScheme === "dark"
                                       : systemPalette.window.hslLightness < 0.5

    SystemPalette {
        id: systemPalette
    }

    palette.window: isDarkMode ? "#000000" : "#FFFFFF"
    palette.windowText: isDarkMode ? "#FFFFFF" : "#000000"
    palette.base: isDarkMode ? "#1C1C1E" : "#FFFFFF"
    palette.text: isDarkMode ? "#FFFFFF" : "#000000"
    palette.button: isDarkMode ? "#2C2C2E" : "#E9E9EB"
    palette.buttonText: isDarkMode ? "#FFFFFF" : "#000000"
    palette.placeholderText: isDarkMode ? "#8E8E93" : "#8E8E93"
    palette.mid: isDarkMode ? "#48484A" : "#C6C6C8"
    color: palette.window

    ContentView {
        anchors.fill: parent
        focus: true
        isDarkMode: window.isDarkMode
    }
}
