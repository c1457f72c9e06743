import QtQuick
import Quorvel

// A LaTeX segment of a message. Display formulas keep their natural size,
// centred, and scroll sideways when wider than the view; inline formulas are
// left-aligned. Tables written in LaTeX get the unsupported notice instead.
Item {
    id: root

    property string latex
    property bool isDisplay: false
    property bool isDarkMode: false

    readonly property bool isUnsupported: latex.indexOf("\\begin{tabular}") >= 0
                                          || latex.indexOf("\\begin{longtable}") >= 0
    readonly property color mathColor: isDarkMode ? "white" : Qt.rgba(0, 0, 0, 0.8)

    implicitWidth: content.item ? content.item.implicitWidth : 0
    implicitHeight: content.item ? content.item.implicitHeight : 0
    baselineOffset: content.item && !isDisplay && !isUnsupported ? content.item.baselineOffset : 0

    Loader {
        id: content
        width: root.width
        sourceComponent: root.isUnsupported ? unsupported : root.isDisplay ? displayMath : inlineMath
    }

    Component {
        id: displayMath

        Flickable {
            id: scroller
            objectName: "displayScroller"
            implicitWidth: view.implicitWidth + 8
            implicitHeight: view.implicitHeight + 16
            height: implicitHeight
            contentWidth: Math.max(width, implicitWidth)
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            MathView {
                id: view
                x: Math.max(4, (scroller.width - implicitWidth) / 2)
                y: 8
                width: implicitWidth
                height: implicitHeight
                latex: root.latex
                isDisplay: true
                fontSize: 18
                textColor: root.mathColor
            }
        }
    }

    Component {
        id: inlineMath

        Item {
            implicitWidth: view.implicitWidth
            implicitHeight: view.implicitHeight + 4
            height: implicitHeight
            baselineOffset: 2 + view.baselineOffset

            MathView {
                id: view
                y: 2
                width: implicitWidth
                height: implicitHeight
                latex: root.latex
                isDisplay: false
                fontSize: 16
                textColor: root.mathColor
            }
        }
    }

    Component {
        id: unsupported

        UnsupportedLaTeXView {
            isDarkMode: root.isDarkMode
        }
    }
}
