import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// "Sources" with the icons of up to four distinct sites; opens the sources sheet.
PressableButton {
    id: root

    // [{id, title, url}]
    property var sources: []
    property bool isDarkMode: false

    readonly property var domains: Favicons.uniqueDomains(sources.map(s => s.url), 4)
    // Whether the sources sheet it opens is showing.
    property bool isExpanded: false

    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: sources.length === 1 ? "Sources, 1 site" : "Sources, " + sources.length + " sites"
    Accessible.description: isExpanded ? "Expanded" : "Collapsed"
    Keys.onReturnPressed: clicked()

    FocusRing {}

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16

    background: Rectangle {
        radius: height / 2
        color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.05)
    }

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Sources"
                color: Theme.primary(root.isDarkMode)
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Row {
                objectName: "sourceFavicons"
                anchors.verticalCenter: parent.verticalCenter
                spacing: -4
                Repeater {
                    model: root.domains
                    Item {
                        id: icon
                        required property string modelData
                        required property int index
                        width: 18
                        height: 18
                        z: root.domains.length - index
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: root.isDarkMode ? "#2C2C2E" : "white"
                        }
                        // Inset so the square icon stays inside the circle.
                        Image {
                            id: favicon
                            anchors.centerIn: parent
                            width: 12
                            height: 12
                            source: Favicons.addressForDomain(icon.modelData)
                            sourceSize: Qt.size(32, 32)
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            visible: status === Image.Ready
                        }
                        Symbol {
                            anchors.centerIn: parent
                            visible: favicon.status !== Image.Ready
                            name: "globe"
                            size: 12
                            color: Theme.gray
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "transparent"
                            border.width: 1
                            border.color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(0, 0, 0, 0.1)
                        }
                    }
                }
            }
        }
    }
}
