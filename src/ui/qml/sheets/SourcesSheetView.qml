import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// The sources an answer cites; a row opens its page.
Sheet {
    id: root

    // [{id, title, url}]
    property var sources: []

    title: "Sources"
    backgroundColor: isDarkMode ? Theme.sheetBackgroundDark : "white"

    ListView {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        clip: true
        model: root.sources
        delegate: PressableButton {
            id: row
            required property var modelData
            readonly property string domain: Favicons.domain(modelData.url)
            width: ListView.view.width
            implicitHeight: rowContent.implicitHeight + 8 + 16
            focusPolicy: Qt.TabFocus
            Accessible.name: (modelData.title || domain) + ", " + domain
            Keys.onReturnPressed: clicked()
            onClicked: LinkOpener.open(modelData.url)
            FocusRing {}
            background: Rectangle {
                color: "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.primary(root.isDarkMode, 0.08)
                }
            }
            contentItem: Item {
                Row {
                    id: rowContent
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    spacing: 12
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        radius: 4
                        color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.05)
                        Image {
                            id: icon
                            anchors.fill: parent
                            source: Favicons.addressForDomain(row.domain)
                            sourceSize: Qt.size(48, 48)
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            visible: status === Image.Ready
                        }
                        Symbol {
                            anchors.centerIn: parent
                            visible: icon.status !== Image.Ready
                            name: "globe"
                            size: 14
                            color: Theme.gray
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: rowContent.width - 24 - 12 * 1.15 - 2 * rowContent.spacing
                        spacing: 2
                        Text {
                            width: parent.width
                            text: row.modelData.title
                            elide: Text.ElideRight
                            color: Theme.primary(root.isDarkMode)
                            font.pixelSize: 15
                            font.weight: Font.Medium
                        }
                        Text {
                            width: parent.width
                            text: row.domain
                            elide: Text.ElideRight
                            color: Theme.gray
                            font.pixelSize: 13
                        }
                    }
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.up.right"
                        size: 12
                        color: Theme.gray
                    }
                }
            }
        }
    }
}
