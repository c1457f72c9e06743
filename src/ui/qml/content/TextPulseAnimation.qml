import QtQuick

// A light stripe sweeping over some text every two seconds, drawn only where
// the text itself is drawn. Lay it over the text (same position and size) and
// give it the same text again as `source`, in white: the copies are shown only
// through the moving stripe. The stripe is cut into slices of rising and
// falling opacity, which gives it soft edges without a shader.
Item {
    id: root

    // The content again, in white; each copy is made at this item's size.
    property Component source
    // -1: the stripe is wholly before the leading edge; 1: wholly past the trailing one.
    property real offset: -1
    property int slices: 10
    property bool running: visible && width > 0
    readonly property real stripeWidth: width * 0.4

    NumberAnimation on offset {
        from: -1
        to: 1
        duration: 2000
        easing.type: Easing.InOutQuad
        loops: Animation.Infinite
        running: root.running
    }

    Item {
        id: stripe
        x: root.offset * (root.stripeWidth + root.width)
        width: root.stripeWidth
        height: root.height

        Repeater {
            model: root.slices

            Item {
                id: slice
                required property int index
                readonly property real centre: (index + 0.5) / root.slices

                x: Math.floor(index * stripe.width / root.slices)
                width: Math.floor((index + 1) * stripe.width / root.slices) - x
                height: root.height
                clip: true
                // Transparent at both edges, 0.35 in the middle.
                opacity: 0.35 * (1 - Math.abs(2 * centre - 1))

                Loader {
                    x: -(stripe.x + slice.x)
                    width: root.width
                    height: root.height
                    sourceComponent: root.source
                }
            }
        }
    }
}
