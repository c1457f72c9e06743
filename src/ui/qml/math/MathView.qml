import QtQuick
import Quorvel

// One formula, typeset. Until its image is ready the source stands in for it,
// faintly; a formula that cannot be typeset shows its source instead.
// Inline formulas sit on the surrounding text's baseline through
// baselineOffset.
Item {
    id: root

    property string latex
    property bool isDisplay: false
    property real fontSize: isDisplay ? 18 : 16
    property color textColor: "black"

    property real topInset: 6
    property real leftInset: 2
    property real bottomInset: 6
    property real rightInset: 2

    readonly property bool ready: formula.status === MathFormulaItem.Ready
    readonly property bool failed: formula.status === MathFormulaItem.Error

    // A runaway source is cut short rather than laid out in full.
    readonly property int maxSourceLength: 4000

    implicitWidth: leftInset + rightInset + (ready ? formula.formulaWidth : source.implicitWidth)
    implicitHeight: topInset + bottomInset + (ready ? formula.formulaHeight : source.implicitHeight)
    baselineOffset: topInset + (ready ? formula.formulaAscent : source.baselineOffset)

    MathFormulaItem {
        id: formula
        objectName: "mathFormula"
        x: root.leftInset
        y: root.topInset
        width: Math.max(0, root.width - root.leftInset - root.rightInset)
        height: formulaHeight
        latex: root.latex
        isDisplay: root.isDisplay
        fontSize: root.fontSize
        textColor: root.textColor
    }

    Text {
        id: source
        objectName: "mathSource"
        visible: !root.ready
        x: root.leftInset
        y: root.topInset
        width: Math.max(0, root.width - root.leftInset - root.rightInset)
        horizontalAlignment: root.isDisplay ? Text.AlignHCenter : Text.AlignLeft
        textFormat: Text.PlainText
        text: root.latex.length > root.maxSourceLength ? root.latex.slice(0, root.maxSourceLength) + "…" : root.latex
        font.pixelSize: root.fontSize
        color: root.textColor
        opacity: root.failed ? 1 : 0.4
    }
}
