import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Quorvel

// The composer under the message list: a rounded panel with the attachments
// waiting to be sent, the growing text field and a row of controls (add, web
// search, microphone, send/stop). It owns the "Add to Chat" sheet, the
// pickers it leads to, the camera, and the alert for attachment and voice
// errors. Sending, cancelling, attachment intake and model changes are the
// controller's; the composer only calls them.
Item {
    id: root

    // The conversation controller (a ChatViewModel): isLoading,
    // isProcessingAttachment, attachmentError (written to clear it),
    // shouldFocusInput (written false once served), isWebSearchEnabled,
    // currentModelId, currentModelIsMultimodal, currentChatHasMessages, and
    // sendMessage, cancelGeneration, toggleWebSearch, changeModel,
    // addDocumentAttachment, removePendingAttachment.
    property var viewModel
    property bool isDarkMode: false
    // The text being written, as the field holds it (owners alias it: see
    // CustomTextEditor.text).
    property alias messageText: editor.text
    // Only a phone has an on-screen keyboard; the panel then sits 12 above it.
    property bool isKeyboardVisible: false
    // The room below the panel otherwise. On a phone the safe area under the
    // screen provides it (set 0 there); a desktop window has none.
    property real restingBottomInset: 12
    // The voice service, by default the composer's own (with none the
    // microphone shows idle and disabled). It publishes isRecording and
    // isTranscribing and offers requestPermission(callback(granted)),
    // startRecording() giving an error description or "", stopRecording()
    // giving the recording's path or "", and transcribe(path,
    // callback(text, error)); it may signal recordingLimitReached(path) and
    // recordingFailed(description).
    property var audioService: ownAudioService
    // The pending attachments as rows of PendingAttachmentListModel, with a
    // count; by default the controller's own.
    property var attachmentsModel: ownPendingModel
    // The catalogue the add sheet offers (rows with modelId and displayName);
    // by default the app's, made when the sheet first opens.
    property var models: null
    property bool hasCamera: CameraAvailability.hasCamera
    // The pickers "Files" and "Photos" lead to: anything with open(). By
    // default the system's file dialogs.
    property var documentPicker: systemDocumentPicker
    property var photoPicker: systemPhotoPicker

    property bool showAddSheet: false
    property bool showDocumentPicker: false
    property bool showPhotoPicker: false
    property bool showCamera: false
    // "camera", "photos" or "files": the picker to open once the add sheet
    // has gone, so a picker never appears over it.
    property string pendingPickerAction: ""
    property bool isPulsing: false
    property bool conversationHasMessages: false

    readonly property bool isLoading: viewModel ? viewModel.isLoading === true : false
    readonly property bool isProcessingAttachment: viewModel ? viewModel.isProcessingAttachment === true : false
    readonly property bool isWebSearchAvailable: viewModel ? viewModel.isWebSearchAvailable !== false : true
    // The conversation's service is not set up here (the screen offers to
    // continue with another).
    readonly property bool isChatServiceMissing: viewModel ? viewModel.isChatServiceMissing === true : false
    // On while the switch is on and the conversation's service can search.
    readonly property bool isWebSearchEnabled: viewModel ? viewModel.isWebSearchEnabled === true && isWebSearchAvailable
                                                         : false
    readonly property int pendingCount: attachmentsModel ? attachmentsModel.count : 0
    readonly property string placeholderText: ComposerRules.placeholderText(conversationHasMessages)
    readonly property real textHeight: editor.textHeight
    readonly property bool isRecording: audioService ? audioService.isRecording === true : false
    readonly property bool isTranscribing: audioService ? audioService.isTranscribing === true : false
    readonly property string attachmentError: viewModel && viewModel.attachmentError ? viewModel.attachmentError : ""
    readonly property bool showAttachmentError: attachmentError.length > 0
    property alias addSheet: addSheet

    VoiceInputService {
        id: ownAudioService
    }

    Connections {
        target: root.audioService
        ignoreUnknownSignals: true
        // Two minutes of dictation are transcribed like a recording the
        // user stopped.
        function onRecordingLimitReached(path) { root.transcribeRecording(path) }
        function onRecordingFailed(description) { root.setVoiceError(description) }
    }
    property alias editor: editor

    // Keyboard focus into the text field.
    function focusInput() {
        editor.focusInput()
    }

    function sendOrCancelMessage() {
        if (!viewModel)
            return
        if (isLoading) {
            viewModel.cancelGeneration()
            return
        }
        if (messageText.length === 0 && pendingCount === 0)
            return
        // Nothing is sent until the user chooses where: the text stays.
        if (isChatServiceMissing)
            return
        // The controller decides whether a blank text is worth sending; the
        // field is cleared either way.
        viewModel.sendMessage(messageText)
        messageText = ""
    }

    function toggleWebSearch() {
        // The controller keeps the switch and stores it in the settings.
        viewModel.toggleWebSearch()
    }

    function setAttachmentError(text) {
        viewModel.attachmentError = text
    }

    // The alert's title says which of the two went wrong; the controller's
    // own errors are about attachments.
    property bool errorIsVoice: false
    function setVoiceError(text) {
        errorIsVoice = true
        setAttachmentError(text)
    }

    function toggleRecording() {
        const audio = audioService
        if (!audio)
            return
        if (!audio.isRecording) {
            audio.requestPermission(granted => {
                if (!granted) {
                    root.setVoiceError(ComposerRules.microphoneRefusedSentence())
                    return
                }
                const error = audio.startRecording()
                if (error)
                    root.setVoiceError("Failed to start recording: " + error)
            })
            return
        }
        transcribeRecording(audio.stopRecording())
    }

    // The stop path: what was recorded becomes text after what is written.
    function transcribeRecording(file) {
        const audio = audioService
        if (!audio || !file)
            return
        audio.transcribe(file, (text, error) => {
            if (error)
                root.setVoiceError(error)
            else
                root.messageText = ComposerRules.withDictation(root.messageText, text)
        })
    }

    // Picked photos keep their files' names.
    function processSelectedPhotos(files) {
        for (const file of Array.from(files)) {
            const path = AttachmentHelper.localPath(file)
            ComposerRules.addImageFile(viewModel, path, ComposerRules.photoFileName(path))
        }
    }

    // An entry of the add sheet: remember the picker, close the sheet, and
    // open the picker only once the sheet is gone.
    function choosePicker(action) {
        pendingPickerAction = action
        showAddSheet = false
    }

    function addSheetClosed() {
        showAddSheet = false
        const action = pendingPickerAction
        pendingPickerAction = ""
        if (action === "camera")
            showCamera = true
        else if (action === "photos")
            showPhotoPicker = true
        else if (action === "files")
            showDocumentPicker = true
        else
            restoreFocus()
    }

    property bool editorHadFocus: false
    function restoreFocus() {
        if (editorHadFocus)
            focusInput()
        editorHadFocus = false
    }

    function refreshConversationState() {
        conversationHasMessages = ComposerRules.conversationHasMessages(viewModel)
    }

    property var ownCatalogue: null
    function catalogue() {
        if (models)
            return models
        if (!ownCatalogue)
            ownCatalogue = catalogueComponent.createObject(root)
        return ownCatalogue
    }

    implicitHeight: panel.implicitHeight + (isKeyboardVisible ? 12 : restingBottomInset)

    onViewModelChanged: refreshConversationState()
    Component.onCompleted: {
        refreshConversationState()
        isPulsing = isRecording
    }
    onIsRecordingChanged: isPulsing = isRecording

    onShowAddSheetChanged: {
        if (showAddSheet) {
            editorHadFocus = editor.isEditing
            addSheet.models = catalogue()
            addSheet.open()
        } else {
            addSheet.close()
        }
    }
    onShowDocumentPickerChanged: {
        if (showDocumentPicker)
            root.documentPicker.open()
    }
    onShowPhotoPickerChanged: {
        if (showPhotoPicker)
            root.photoPicker.open()
    }
    onShowCameraChanged: showCamera ? cameraPopup.open() : cameraPopup.close()
    onShowAttachmentErrorChanged: showAttachmentError ? errorAlert.open() : errorAlert.close()

    Connections {
        target: root.viewModel
        ignoreUnknownSignals: true
        // Not currentChatChanged: every streamed refresh of the answer emits that.
        function onCurrentChatHasMessagesChanged() {
            root.refreshConversationState()
        }
    }

    PendingAttachmentListModel {
        id: ownPendingModel
        controller: ComposerRules.asController(root.viewModel)
    }

    // The models of the conversation's own service.
    Component {
        id: catalogueComponent
        ModelListModel {
            controller: ComposerRules.asController(root.viewModel)
        }
    }

    Rectangle {
        id: panel
        objectName: "composerPanel"
        x: 12
        width: root.width - 24
        implicitHeight: column.implicitHeight
        height: implicitHeight
        radius: 26
        color: root.isDarkMode ? Theme.chatSurfaceDark : Theme.chatSurfaceLight
        border.width: 1
        border.color: root.isDarkMode ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.06)

        // The message field's focus, drawn round the whole panel like the
        // other fields' and controls' rings.
        FocusRing {
            objectName: "composerFocusRing"
            shown: editor.isEditing
            radius: panel.radius + 2
        }

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            AttachmentPreviewBar {
                objectName: "pendingAttachments"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
                Layout.preferredHeight: implicitHeight
                visible: root.pendingCount > 0
                isDarkMode: root.isDarkMode
                model: root.attachmentsModel
                onRemoveRequested: id => root.viewModel.removePendingAttachment(id)
            }

            CustomTextEditor {
                id: editor
                Layout.fillWidth: true
                Layout.preferredHeight: textHeight
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                placeholderText: root.placeholderText
                shouldFocusInput: root.viewModel ? root.viewModel.shouldFocusInput === true : false
                isLoading: root.isLoading
                isDarkMode: root.isDarkMode
                onFocusHandled: root.viewModel.shouldFocusInput = false
                onSendMessage: text => root.viewModel.sendMessage(text)
                onEditLastRequested: {
                    const index = ComposerRules.lastUserMessageIndex(root.viewModel)
                    if (index >= 0 && !root.isLoading)
                        root.viewModel.editRequestedForMessageIndex = index
                }
            }

            RowLayout {
                id: controls
                objectName: "controlRow"
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 8

                PressableButton {
                    id: attachButton
                    objectName: "attachButton"
                    Layout.leftMargin: 8
                    implicitWidth: 24
                    implicitHeight: 24
                    focusPolicy: Qt.TabFocus
                    FocusRing {}
                    enabled: !root.isLoading && !root.isProcessingAttachment
                    opacity: enabled ? 1 : 0.4
                    Accessible.name: "Add Attachment"
                    onClicked: root.showAddSheet = true
                    contentItem: Symbol {
                        name: "plus"
                        size: 20
                        color: Theme.secondary(root.isDarkMode)
                    }
                }

                PressableButton {
                    id: webSearchButton
                    objectName: "webSearchButton"
                    Layout.leftMargin: 8
                    focusPolicy: Qt.TabFocus
                    FocusRing {}
                    implicitWidth: root.isWebSearchEnabled ? capsule.implicitWidth : 24
                    implicitHeight: root.isWebSearchEnabled ? capsule.implicitHeight : 24
                    // Only services speaking the Responses API search the web;
                    // elsewhere the globe is dimmed and says why.
                    opacity: root.isWebSearchAvailable ? 1 : 0.4
                    hoverEnabled: true
                    ToolTip.visible: !root.isWebSearchAvailable && hovered
                    ToolTip.text: "Web search needs a service that speaks the Responses API."
                    Accessible.name: "Web Search"
                    Accessible.description: root.isWebSearchAvailable ? "" : "Needs a service that speaks the Responses API"
                    Accessible.checkable: true
                    Accessible.checked: root.isWebSearchEnabled
                    onClicked: if (root.isWebSearchAvailable) root.toggleWebSearch()

                    Behavior on implicitWidth {
                        NumberAnimation { duration: 300; easing.type: Easing.OutBack; easing.overshoot: 1.1 }
                    }

                    contentItem: Item {
                        Rectangle {
                            id: capsule
                            objectName: "webSearchCapsule"
                            visible: root.isWebSearchEnabled
                            implicitWidth: capsuleRow.implicitWidth + 24
                            implicitHeight: capsuleRow.implicitHeight + 16
                            width: parent.width
                            height: implicitHeight
                            anchors.verticalCenter: parent.verticalCenter
                            radius: height / 2
                            color: Theme.withOpacity(Theme.secondary(root.isDarkMode), 0.15)
                            clip: true

                            Row {
                                id: capsuleRow
                                anchors.centerIn: parent
                                spacing: 6
                                Symbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "globe"
                                    size: 14
                                    color: Theme.blue
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Web Search"
                                    color: Theme.blue
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                        Symbol {
                            anchors.centerIn: parent
                            visible: !root.isWebSearchEnabled
                            name: "globe"
                            size: 20
                            color: Theme.secondary(root.isDarkMode)
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                PressableButton {
                    id: micButton
                    objectName: "micButton"
                    Layout.rightMargin: 4
                    implicitWidth: 32
                    implicitHeight: 32
                    focusPolicy: Qt.TabFocus
                    FocusRing {}
                    enabled: root.audioService !== null && !root.isTranscribing && !root.isLoading
                    Accessible.name: root.isRecording ? "Stop Recording" : "Dictate"
                    onClicked: root.toggleRecording()

                    readonly property color tint: root.isRecording ? Theme.red : Theme.secondary(root.isDarkMode)

                    contentItem: Item {
                        opacity: micButton.enabled || root.isTranscribing ? 1 : 0.4

                        Rectangle {
                            objectName: "recordingRing"
                            visible: root.isRecording
                            anchors.centerIn: parent
                            width: 44
                            height: 44
                            radius: 22
                            color: Theme.withOpacity(Theme.red, 0.2)
                            scale: 0.9
                            SequentialAnimation on scale {
                                running: root.isPulsing
                                loops: Animation.Infinite
                                NumberAnimation { from: 0.9; to: 1.1; duration: 800; easing.type: Easing.InOutQuad }
                                NumberAnimation { from: 1.1; to: 0.9; duration: 800; easing.type: Easing.InOutQuad }
                            }
                        }
                        BusyIndicator {
                            objectName: "transcribingIndicator"
                            anchors.centerIn: parent
                            visible: root.isTranscribing
                            running: visible
                            width: 32
                            height: 32
                            scale: 0.8
                            palette.dark: Theme.secondary(root.isDarkMode)
                        }
                        Symbol {
                            objectName: "micSymbol"
                            anchors.centerIn: parent
                            visible: !root.isTranscribing
                            name: root.isRecording ? "stop.fill" : "mic.fill"
                            size: 20
                            color: micButton.tint
                        }
                    }
                }

                PressableButton {
                    id: sendButton
                    objectName: "sendButton"
                    Layout.rightMargin: 8
                    implicitWidth: 32
                    implicitHeight: 32
                    focusPolicy: Qt.TabFocus
                    FocusRing {}
                    enabled: root.isLoading || !root.isChatServiceMissing
                    opacity: enabled ? 1 : 0.4
                    Accessible.name: root.isLoading ? "Stop" : "Send"
                    onClicked: root.sendOrCancelMessage()
                    background: Rectangle {
                        radius: 16
                        color: root.isDarkMode ? Theme.sendButtonBackgroundDark : Theme.sendButtonBackgroundLight
                        border.width: root.isDarkMode ? 0 : 1
                        border.color: Qt.rgba(0, 0, 0, 0.08)
                        opacity: sendButton.down ? 0.75 : 1
                    }
                    contentItem: Item {
                        Symbol {
                            objectName: "sendSymbol"
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            name: root.isLoading ? "stop.fill" : "arrow.up"
                            size: 16
                            font.bold: true
                            color: root.isDarkMode ? Theme.sendButtonForegroundDark : Theme.sendButtonForegroundLight
                        }
                    }
                }
            }
        }
    }

    AddToSheetView {
        id: addSheet
        objectName: "addSheet"
        // Keys go to the sheet, not to the field behind it, while it is up.
        focus: true
        isDarkMode: root.isDarkMode
        viewModel: root.viewModel
        hasCamera: root.hasCamera
        onCameraChosen: root.choosePicker("camera")
        onPhotosChosen: root.choosePicker("photos")
        onFilesChosen: root.choosePicker("files")
        onClosed: root.addSheetClosed()
    }

    DocumentPickerView {
        id: systemDocumentPicker
        onDocumentPicked: (path, fileName) => root.viewModel.addDocumentAttachment(path, fileName)
        onDismissed: {
            root.showDocumentPicker = false
            root.restoreFocus()
        }
    }

    FileDialog {
        id: systemPhotoPicker
        title: "Select Photos"
        acceptLabel: "Done"
        fileMode: FileDialog.OpenFiles
        nameFilters: ComposerRules.photoNameFilters()
        onAccepted: {
            root.showPhotoPicker = false
            root.processSelectedPhotos(selectedFiles)
            root.restoreFocus()
        }
        onRejected: {
            root.showPhotoPicker = false
            root.restoreFocus()
        }
    }

    // The camera over the whole window.
    Popup {
        id: cameraPopup
        objectName: "cameraPopup"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape
        focus: true
        background: null
        onClosed: {
            root.showCamera = false
            root.restoreFocus()
        }
        contentItem: Loader {
            active: root.showCamera
            sourceComponent: CameraPickerView {
                onImageCaptured: (path, fileName) => ComposerRules.addImageFile(root.viewModel, path, "Camera Photo.jpg")
                onDismissed: root.showCamera = false
            }
        }
    }

    Dialog {
        id: errorAlert
        objectName: "attachmentErrorAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(300, parent ? parent.width - 48 : 300)
        modal: true
        padding: 20
        topPadding: 20
        closePolicy: Popup.CloseOnEscape
        focus: true
        onAboutToShow: root.editorHadFocus = root.editorHadFocus || editor.isEditing
        readonly property string heading: root.errorIsVoice ? "Voice Input Error" : "Attachment Error"
        onClosed: {
            root.errorIsVoice = false
            if (root.viewModel && root.viewModel.attachmentError)
                root.setAttachmentError("")
            root.restoreFocus()
        }

        background: Rectangle {
            radius: 14
            color: root.isDarkMode ? Theme.chatSurfaceDark : "white"
        }
        header: null
        contentItem: Column {
            // Return presses OK, as in every alert.
            focus: true
            Keys.onReturnPressed: errorAlert.close()
            Keys.onEnterPressed: errorAlert.close()
            Accessible.role: Accessible.Dialog
            Accessible.name: errorAlert.heading
            spacing: 6
            Text {
                objectName: "alertTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: errorAlert.heading
                color: Theme.primary(root.isDarkMode)
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "alertMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.attachmentError.length > 0 ? root.attachmentError : "An error occurred"
                color: Theme.primary(root.isDarkMode)
                font.pixelSize: 13
            }
        }
        footer: PressableButton {
            objectName: "alertOkButton"
            implicitHeight: 44
            focusPolicy: Qt.NoFocus
            text: "OK"
            onClicked: errorAlert.close()
            background: Rectangle {
                color: "transparent"
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.withOpacity(Theme.gray, 0.3)
                }
            }
            contentItem: Text {
                text: "OK"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.blue
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
            }
        }
    }
}
