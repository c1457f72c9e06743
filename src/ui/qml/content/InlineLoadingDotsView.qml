import QtQuick
import Quorvel

// Three small dots pulsing one after the other: something is still being written.
Row {
    id: root

    property bool isDarkMode: false

    spacing: 2

    Repeater {
        model: 3

        PulsingDot {
            required property int index
            diameter: 4
            delay: index * 0.2
            color: Theme.primary(root.isDarkMode, root.isDarkMode ? 0.8 : 0.7)
        }
    }
}
