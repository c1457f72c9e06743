import QtQuick
import Quorvel

// Three blue dots pulsing one after the other while a web search runs.
Row {
    id: root

    property bool isDarkMode: false

    spacing: 3

    Repeater {
        model: 3

        PulsingDot {
            required property int index
            diameter: 5
            delay: index * 0.15
            color: Theme.blue
        }
    }
}
