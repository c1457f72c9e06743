import QtQuick
import Quorvel

// "‹ 2/3 ›" under a message with versions: the arrows show the one made
// before or after, in the order they were made. An answer's line also names
// the model that wrote the version shown.
Row {
    id: root

    property int number: 1
    property int count: 1
    // An answer is arriving into one of the versions: they stay as they are.
    property bool locked: false
    property string modelName
    property bool isDarkMode: false
    property real maximumModelWidth: 240

    signal stepRequested(int step)

    spacing: 2
    Accessible.role: Accessible.Grouping
    Accessible.name: "Version " + number + " of " + count

    component StepButton: PressableButton {
        id: button
        property string glyph
        implicitWidth: 24
        implicitHeight: 28
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: if (enabled) clicked()
        FocusRing {}
        contentItem: Text {
            text: button.glyph
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 18
            color: Theme.primary(root.isDarkMode, button.enabled ? 0.6 : 0.2)
        }
    }

    StepButton {
        objectName: "previousVersionButton"
        anchors.verticalCenter: parent.verticalCenter
        glyph: "‹"
        enabled: !root.locked && root.number > 1
        Accessible.name: "Previous Version"
        onClicked: root.stepRequested(-1)
    }
    Text {
        objectName: "versionPosition"
        anchors.verticalCenter: parent.verticalCenter
        text: root.number + "/" + root.count
        font.pixelSize: 12
        color: Theme.primary(root.isDarkMode, 0.5)
        Accessible.role: Accessible.StaticText
        Accessible.name: "Version " + root.number + " of " + root.count
    }
    StepButton {
        objectName: "nextVersionButton"
        anchors.verticalCenter: parent.verticalCenter
        glyph: "›"
        enabled: !root.locked && root.number < root.count
        Accessible.name: "Next Version"
        onClicked: root.stepRequested(1)
    }
    Text {
        objectName: "versionModel"
        visible: root.modelName.length > 0
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 6
        text: root.modelName
        elide: Text.ElideRight
        width: Math.min(implicitWidth, root.maximumModelWidth)
        font.pixelSize: 12
        color: Theme.primary(root.isDarkMode, 0.5)
    }
}
