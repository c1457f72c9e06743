import QtQuick
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Core

ApplicationWindow {
    id: window
    width: 390
    height: 844
    // Room for the top bar, a few messages and the composer.
    minimumWidth: 360
    minimumHeight: 560
    // Shown by the program once it has been given its remembered place.
    visible: false
    title: "Quorvel"

    // --dark / --light force a look for the run; otherwise the Appearance
    // setting, whose "system" follows the system palette.
    readonly property bool isDarkMode: forcedScheme.length > 0 ? forcedScheme === "dark"
                                     : SettingsManager.appearance === "dark" ? true
                                     : SettingsManager.appearance === "light" ? false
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
    // Menus: the highlighted and pressed rows and the border, in both looks.
    palette.light: isDarkMode ? "#3A3A3C" : "#E5E5EA"
    palette.midlight: isDarkMode ? "#48484A" : "#D1D1D6"
    palette.dark: isDarkMode ? "#48484A" : "#C6C6C8"
    // The rest of the roles too: the desktop's theme (GTK's, the portal's)
    // gives its own colours to any role left out, a dark desktop's to a
    // light look. The styled controls draw their keyboard focus in the
    // highlight colour: the same accent as every other focus ring.
    palette.highlight: Theme.accentPrimary
    palette.highlightedText: "#FFFFFF"
    palette.alternateBase: isDarkMode ? "#2C2C2E" : "#F2F2F7"
    palette.toolTipBase: isDarkMode ? "#2C2C2E" : "#FFFFFF"
    palette.toolTipText: isDarkMode ? "#FFFFFF" : "#000000"
    palette.link: isDarkMode ? "#0A84FF" : "#007AFF"
    palette.linkVisited: isDarkMode ? "#BF5AF2" : "#AF52DE"
    palette.brightText: "#FFFFFF"
    palette.shadow: "#000000"
    color: palette.window

    // The platform's quit shortcut (Ctrl+Q here), wherever the focus is.
    Shortcut {
        sequences: [StandardKey.Quit, "Ctrl+Q"]
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
        // Where the platform's quit key is Ctrl+Q itself, the two are one.
        onActivatedAmbiguously: Qt.quit()
    }

    ContentView {
        anchors.fill: parent
        focus: true
        isDarkMode: window.isDarkMode
    }
}
