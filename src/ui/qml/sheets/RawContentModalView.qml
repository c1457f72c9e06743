import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel

// An answer's raw text (thoughts first), selectable, with copy buttons. Each
// copy shows "Copied ...!" for two seconds.
Sheet {
    id: root

    property bool hasThoughts: false
    property string thoughts
    property string content

    readonly property string thoughtsContent: MessageText.thoughtsContent(hasThoughts, thoughts, content)
    readonly property string responseContent: MessageText.responseContent(hasThoughts, content)
    readonly property string fullRawContent: MessageText.fullRawContent(hasThoughts, thoughts, content)

    property bool showCopyAllFeedback: false
    property bool showCopyResponseFeedback: false
    property bool showCopyThoughtsFeedback: false

    title: "Raw Content"
    toolbarSymbol: "xmark"

    ClockScheduler {
        id: later
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SelectableTextView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            text: root.fullRawContent
            isDarkMode: root.isDarkMode
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.primary(root.isDarkMode, 0.15)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 10

            CopyButton {
                objectName: "copyAllButton"
                // Without thoughts it would copy what "Copy Response" does.
                visible: root.hasThoughts
                label: root.showCopyAllFeedback ? "Copied All!" : "Copy All"
                symbol: root.showCopyAllFeedback ? "checkmark" : "doc.on.doc"
                onClicked: {
                    Pasteboard.copy(root.fullRawContent)
                    root.showCopyAllFeedback = true
                    later.after(2000, () => root.showCopyAllFeedback = false)
                }
            }
            CopyButton {
                objectName: "copyResponseButton"
                visible: root.responseContent.length > 0
                label: root.showCopyResponseFeedback ? "Copied Response!" : "Copy Response"
                symbol: root.showCopyResponseFeedback ? "checkmark" : "text.quote"
                onClicked: {
                    Pasteboard.copy(root.responseContent)
                    root.showCopyResponseFeedback = true
                    later.after(2000, () => root.showCopyResponseFeedback = false)
                }
            }
            CopyButton {
                objectName: "copyThoughtsButton"
                visible: root.thoughtsContent.length > 0
                label: root.showCopyThoughtsFeedback ? "Copied Thoughts!" : "Copy Thoughts"
                symbol: root.showCopyThoughtsFeedback ? "checkmark" : "brain"
                onClicked: {
                    Pasteboard.copy(root.thoughtsContent)
                    root.showCopyThoughtsFeedback = true
                    later.after(2000, () => root.showCopyThoughtsFeedback = false)
                }
            }
        }
    }

    component CopyButton: PressableButton {
        id: button
        property string label
        property string symbol
        Accessible.name: label
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: clicked()
        FocusRing {}
        Layout.fillWidth: true
        implicitHeight: buttonRow.implicitHeight + 28
        background: Rectangle {
            radius: 12
            color: Theme.brandAccentDark
        }
        contentItem: Item {
            Row {
                id: buttonRow
                anchors.centerIn: parent
                spacing: 8
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: button.symbol
                    size: 15
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.label
                    color: "white"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
