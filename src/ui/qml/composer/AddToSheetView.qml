import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel

// The "Add to Chat" sheet: what can be attached (pictures only for a model
// that reads them, the camera only where there is one, files always) and the
// model to talk to. Picking an entry reports it and leaves closing to the
// presenter; picking a model keeps the sheet open.
Sheet {
    id: root

    // The controller: currentModelId, currentModelIsMultimodal, changeModel().
    property var viewModel
    // Rows with modelId and displayName, in catalogue order.
    property var models
    property bool hasCamera: false

    readonly property bool isMultimodal: viewModel ? viewModel.currentModelIsMultimodal : false
    readonly property string currentModelId: viewModel ? viewModel.currentModelId : ""

    signal cameraChosen()
    signal photosChosen()
    signal filesChosen()

    title: "Add to Chat"
    toolbarSymbol: "xmark"
    toolbarLeading: true
    height: 352

    component EntryButton: PressableButton {
        id: entry
        property string symbol
        property bool isDarkMode: false

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 72
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: clicked()
        FocusRing {}
        Accessible.name: text

        background: Rectangle {
            radius: 12
            color: entry.isDarkMode ? Theme.chatSurfaceDark : "white"
            opacity: entry.down ? 0.7 : 1
        }
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                spacing: 8
                Symbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: entry.symbol
                    size: 22
                    color: Theme.primary(entry.isDarkMode)
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: entry.text
                    color: Theme.primary(entry.isDarkMode)
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 20

        RowLayout {
            objectName: "entries"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 12

            EntryButton {
                objectName: "cameraEntry"
                isDarkMode: root.isDarkMode
                visible: root.isMultimodal && root.hasCamera
                text: "Camera"
                symbol: "camera"
                onClicked: root.cameraChosen()
            }
            EntryButton {
                objectName: "photosEntry"
                isDarkMode: root.isDarkMode
                visible: root.isMultimodal
                text: "Photos"
                symbol: "photo.on.rectangle"
                onClicked: root.photosChosen()
            }
            EntryButton {
                objectName: "filesEntry"
                isDarkMode: root.isDarkMode
                text: "Files"
                symbol: "doc.badge.arrow.up"
                onClicked: root.filesChosen()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.preferredHeight: 1
            color: Theme.withOpacity(Theme.gray, 0.3)
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: -12
            horizontalAlignment: Text.AlignHCenter
            text: "Select a Model"
            color: Theme.primary(root.isDarkMode)
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }

        ListView {
            id: cards
            objectName: "modelCards"
            Layout.fillWidth: true
            // Room for the selected card's slight enlargement.
            Layout.preferredHeight: 118
            orientation: ListView.Horizontal
            spacing: 16
            leftMargin: 20
            rightMargin: 20
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: root.models
            delegate: ModelCard {
                required property var model
                y: (cards.height - height) / 2
                modelId: model.modelId
                displayName: model.displayName
                isSelected: model.modelId === root.currentModelId
                isDarkMode: root.isDarkMode
                onTapped: root.viewModel.changeModel(modelId, true)
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
