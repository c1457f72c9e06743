import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// One model of the catalogue in the add sheet: a neutral model glyph over the
// model's short name. The selected card is tinted, badged and a little larger.
PressableButton {
    id: root

    property string modelId
    property string displayName
    property bool isSelected: false
    property bool isDarkMode: false

    signal tapped()

    implicitWidth: 120
    implicitHeight: 110
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()

    FocusRing {}
    scale: isSelected ? 1.02 : 1.0
    Accessible.name: displayName
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: isSelected

    Behavior on scale {
        NumberAnimation { duration: 300; easing.type: Easing.OutBack; easing.overshoot: 1.2 }
    }

    onClicked: tapped()

    readonly property color foreground: isSelected ? Theme.primary(isDarkMode) : Theme.secondary(isDarkMode)

    background: Rectangle {
        radius: 16
        color: root.isDarkMode ? Theme.chatSurfaceDark : Theme.chatSurfaceLight

        Rectangle {
            objectName: "selectionTint"
            anchors.fill: parent
            radius: 16
            visible: root.isSelected
            color: Theme.withOpacity(Theme.accentPrimary, 0.15)
        }

        Rectangle {
            anchors.fill: parent
            radius: 16
            visible: !root.isSelected
            color: "transparent"
            border.width: 1
            border.color: Theme.withOpacity(Theme.gray, 0.2)
        }

        Rectangle {
            objectName: "selectedBadge"
            visible: root.isSelected
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            width: 16
            height: 16
            radius: 8
            color: Theme.accentPrimary

            Symbol {
                anchors.centerIn: parent
                name: "checkmark"
                size: 9
                font.bold: true
                color: "white"
            }
        }
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            width: parent.width - 12
            spacing: 8

            // The catalogue's own artwork is not shipped: every model shows
            // the same neutral glyph.
            Symbol {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 36
                name: "cpu"
                size: 30
                color: root.foreground
            }

            Text {
                objectName: "modelName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: root.displayName
                color: root.foreground
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
    }
}
