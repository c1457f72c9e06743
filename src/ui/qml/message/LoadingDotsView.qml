import QtQuick
import Quorvel

// Three pulsing dots while an answer has not started.
Row {
    property bool isDarkMode: false

    spacing: 4
    Repeater {
        model: 3
        PulsingDot {
            required property int index
            diameter: 6
            delay: index * 0.2
            color: Theme.primary(parent.isDarkMode)
        }
    }
}
