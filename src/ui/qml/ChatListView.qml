import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel
import Quorvel.Core

// The conversation screen: the message list of the current conversation over
// the composer. Reads the controller's published state and calls its
// operations; the container around it holds the top bar and the sidebar.
Item {
    id: root

    required property ChatViewModel viewModel
    property bool isDarkMode: false
    // Wide windows give messages room on both sides.
    property bool isTablet: width >= 700
    // The composer's text; the container keeps it across conversations.
    property alias messageText: composer.messageText
    readonly property bool findOpened: findBar.opened

    function focusInput() {
        composer.focusInput()
    }

    // Find in this conversation (Ctrl+F): opens the bar above the messages,
    // or takes the keyboard back to its field.
    function openFind() {
        findBar.open()
    }
    function closeFind() {
        findBar.close()
    }
    function findNext() {
        findBar.next()
    }
    function findPrevious() {
        findBar.previous()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        FindBar {
            id: findBar
            objectName: "findBar"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            model: list.model
            streamingRow: root.viewModel.isLoading ? list.count - 1 : -1
            // Followed only while the bar is open.
            fromRow: opened ? list.indexAt(list.width / 2, list.contentY + list.topMargin + 1) : 0
            isDarkMode: root.isDarkMode
            onMatchChosen: list.showFindMatch()
            onClosed: root.focusInput()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            MessageTableView {
                id: list
                anchors.fill: parent
                viewModel: root.viewModel
                isDarkMode: root.isDarkMode
                isTablet: root.isTablet
                findQuery: findBar.query
                findRow: findBar.opened ? findBar.currentRow : -1
                findOccurrence: findBar.currentOccurrence
            }

            // Back to the end of the conversation.
            PressableButton {
                id: jumpButton
                objectName: "jumpToBottomButton"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                implicitWidth: 40
                implicitHeight: 40
                focusPolicy: Qt.TabFocus
                Accessible.name: "Jump to Bottom"
                FocusRing {}
                opacity: !list.isAtBottom && list.count > 0 ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 150 } }
                onClicked: {
                    root.viewModel.isScrollInteractionActive = false
                    list.scrollToBottom()
                }
                background: Rectangle {
                    radius: width / 2
                    color: Theme.withOpacity(Theme.gray, 0.8)
                }
                contentItem: Symbol {
                    name: "arrow.down"
                    size: 20
                    color: "white"
                }
            }
        }

        // A conversation whose service is not set up here sends nothing
        // until the user says where it goes on.
        Rectangle {
            id: serviceMissing
            objectName: "serviceMissingBar"
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? serviceMissingRow.implicitHeight + 16 : 0
            visible: root.viewModel.isChatServiceMissing
            color: Theme.withOpacity(Theme.gray, root.isDarkMode ? 0.25 : 0.12)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: serviceMissingText.text

            RowLayout {
                id: serviceMissingRow
                y: 8
                width: Math.min(parent.width - 32, 600)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Text {
                    id: serviceMissingText
                    Layout.fillWidth: true
                    text: "This conversation's service is not set up here."
                    wrapMode: Text.Wrap
                    color: Theme.primary(root.isDarkMode)
                    font.pixelSize: 14
                }
                Button {
                    objectName: "continueWithServiceButton"
                    text: "Continue with " + root.viewModel.newChatServiceName
                    focusPolicy: Qt.TabFocus
                    onClicked: root.viewModel.continueWithCurrentService()
                    FocusRing {}
                }
            }
        }

        // The composer: full width on phones; on wide windows centred, its
        // panel's edges on those of the messages (a row's message is this
        // wide, its content 4 in from each side; the panel is 12 in).
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: composer.implicitHeight
            MessageInputView {
                id: composer
                objectName: "composer"
                width: root.isTablet ? Math.min(root.width - 200, 900) + 16 : parent.width
                anchors.horizontalCenter: parent.horizontalCenter
                viewModel: root.viewModel
                isDarkMode: root.isDarkMode
            }
        }
    }
}
