import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// A failed answer: what went wrong, in red for a request the service refused
// and orange otherwise, with "Try again" where regenerating makes sense.
Rectangle {
    id: root

    property string errorMessage
    property bool isDarkMode: false
    property bool isRequestError: false
    property bool canRegenerate: false
    signal regenerate

    readonly property bool isConnectionError: MessageText.isConnectionError(errorMessage)
    readonly property color accent: isRequestError ? Theme.red : Theme.orange

    implicitHeight: column.implicitHeight + 2 * 16
    radius: 12
    color: Theme.withOpacity(accent, 0.1)
    border.width: 1
    border.color: Theme.withOpacity(accent, 0.3)

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        Row {
            spacing: 8
            Symbol {
                objectName: "errorSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: root.isConnectionError ? "wifi.exclamationmark" : "exclamationmark.triangle"
                size: 16
                color: root.accent
            }
            Text {
                objectName: "errorHeader"
                anchors.verticalCenter: parent.verticalCenter
                text: root.isConnectionError ? "Connection Lost" : "Something Went Wrong"
                color: Theme.primary(root.isDarkMode)
                font.pixelSize: Theme.subheadlineSize
                font.weight: Font.Medium
            }
        }

        Text {
            objectName: "errorText"
            width: parent.width
            text: root.errorMessage
            // Made with the card, so screen readers that follow alerts read it out.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            wrapMode: Text.Wrap
            color: Theme.primary(root.isDarkMode, 0.7)
            font.pixelSize: Theme.captionSize
        }

        PressableButton {
            objectName: "tryAgainButton"
            visible: root.canRegenerate
            focusPolicy: Qt.TabFocus
            Accessible.name: "Try Again"
            Keys.onReturnPressed: clicked()
            FocusRing {}
            implicitWidth: tryRow.implicitWidth + 32
            implicitHeight: tryRow.implicitHeight + 16
            onClicked: root.regenerate()
            background: Rectangle {
                radius: 6
                color: root.accent
            }
            contentItem: Item {
                Row {
                    id: tryRow
                    anchors.centerIn: parent
                    spacing: 6
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.clockwise"
                        size: 12
                        color: "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Try again"
                        color: "white"
                        font.pixelSize: Theme.subheadlineSize
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }
}
