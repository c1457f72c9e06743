import QtQuick
import QtTest
import Quorvel

// The composer against a stand-in controller: what sending, cancelling and
// Return do to the field, how the editor grows, the add sheet's entries and
// its hand-over to the pickers, photo names, focus requests, the microphone's
// states and the error alert.
Item {
    id: root
    width: 390
    height: 800

    // Records every operation the composer calls, in order.
    Component {
        id: controllerComponent
        QtObject {
            property bool isLoading: false
            property bool isProcessingAttachment: false
            property string attachmentError: ""
            property bool shouldFocusInput: false
            property bool isWebSearchEnabled: false
            property string currentModelId: "alpha"
            property bool currentModelIsMultimodal: true
            property bool currentChatHasMessages: false
            property var calls: []
            property var images: []
            signal currentChatChanged()

            function record(call) { calls = calls.concat([call]) }
            function sendMessage(text) { record(["send", text]) }
            function cancelGeneration() { record(["cancel"]) }
            function toggleWebSearch() {
                isWebSearchEnabled = !isWebSearchEnabled
                record(["toggleWebSearch"])
            }
            function changeModel(id, shouldUpdateChat) {
                currentModelId = id
                record(["changeModel", id, shouldUpdateChat])
            }
            function addDocumentAttachment(path, fileName) { record(["addDocument", fileName]) }
            function addImageAttachment(data, fileName) {
                images = images.concat([{ fileName: fileName, size: data.byteLength }])
            }
            function removePendingAttachment(id) { record(["remove", id]) }
        }
    }

    // The voice service as the composer drives it; each answer is set by the
    // case before the tap.
    Component {
        id: audioComponent
        QtObject {
            property bool isRecording: false
            property bool isTranscribing: false
            property bool permission: true
            property string startError: ""
            property string recordedFile: "/tmp/recording.m4a"
            property string transcript: ""
            property string transcriptionError: ""
            property string transcribedFile: ""
            signal recordingLimitReached(string path)
            signal recordingFailed(string description)
            function requestPermission(callback) { callback(permission) }
            function startRecording() {
                if (!startError)
                    isRecording = true
                return startError
            }
            function stopRecording() {
                isRecording = false
                return recordedFile
            }
            function transcribe(path, callback) {
                transcribedFile = path
                callback(transcript, transcriptionError)
            }
        }
    }

    ListModel {
        id: noAttachments
    }
    ListModel {
        id: oneAttachment
        ListElement { attachmentId: "a1"; type: "document"; fileName: "notes.md"; state: "completed"; fileSize: 300 }
    }
    ListModel {
        id: catalogue
        ListElement { modelId: "alpha"; displayName: "Alpha" }
        ListElement { modelId: "beta"; displayName: "Beta Large" }
        ListElement { modelId: "gamma"; displayName: "Gamma" }
    }

    Component {
        id: composerComponent
        MessageInputView {
            width: root.width
            anchors.bottom: parent ? parent.bottom : undefined
        }
    }

    Component {
        id: sheetComponent
        AddToSheetView {}
    }

    Item {
        id: elsewhere
        focus: true
    }

    TestCase {
        name: "Composer"
        when: windowShown

        function makeComposer(properties) {
            const controller = createTemporaryObject(controllerComponent, root, properties ? properties.controller : {})
            const composer = createTemporaryObject(composerComponent, root, Object.assign({
                viewModel: controller, attachmentsModel: noAttachments, models: catalogue, hasCamera: true
            }, properties ? properties.composer : {}))
            verify(composer)
            return composer
        }

        function textArea(composer) {
            return findChild(composer, "composerInput")
        }

        function focusEditor(composer) {
            composer.focusInput()
            tryCompare(textArea(composer), "activeFocus", true)
        }

        function test_send_button_sends_cancels_or_does_nothing_data() {
            return [
                { tag: "empty field, nothing pending: nothing", text: "", loading: false, attachments: noAttachments,
                  calls: [], textAfter: "" },
                { tag: "only spaces: sent as they are and cleared", text: "   ", loading: false,
                  attachments: noAttachments, calls: [["send", "   "]], textAfter: "" },
                { tag: "text: sent untrimmed and cleared", text: " Hello ", loading: false,
                  attachments: noAttachments, calls: [["send", " Hello "]], textAfter: "" },
                { tag: "empty field with an attachment: sent", text: "", loading: false, attachments: oneAttachment,
                  calls: [["send", ""]], textAfter: "" },
                { tag: "while loading: cancels and keeps the text", text: "draft", loading: true,
                  attachments: noAttachments, calls: [["cancel"]], textAfter: "draft" },
            ]
        }

        function test_send_button_sends_cancels_or_does_nothing(data) {
            const composer = makeComposer({ controller: { isLoading: data.loading },
                                            composer: { messageText: data.text, attachmentsModel: data.attachments } })
            focusEditor(composer)
            const button = findChild(composer, "sendButton")
            compare(findChild(button, "sendSymbol").name, data.loading ? "stop.fill" : "arrow.up")
            mouseClick(button)
            compare(composer.viewModel.calls, data.calls)
            compare(composer.messageText, data.textAfter)
            compare(textArea(composer).text, data.textAfter)
            // The button never takes the focus from the field.
            verify(textArea(composer).activeFocus)
        }

        function test_return_key_data() {
            return [
                { tag: "Return sends the trimmed text and empties the field", typed: "  Hi there ", shift: false,
                  loading: false, calls: [["send", "Hi there"]], textAfter: "" },
                { tag: "Shift+Return breaks the line", typed: "Hi", shift: true, loading: false, calls: [],
                  textAfter: "Hi\n" },
                { tag: "Return on blank text does nothing", typed: "   ", shift: false, loading: false, calls: [],
                  textAfter: "   " },
                { tag: "Return while an answer runs does nothing", typed: "Next", shift: false, loading: true,
                  calls: [], textAfter: "Next" },
            ]
        }

        function test_return_key(data) {
            const composer = makeComposer({ controller: { isLoading: data.loading } })
            focusEditor(composer)
            for (const c of data.typed)
                keyClick(c)
            compare(composer.messageText, data.typed)
            keyClick(Qt.Key_Return, data.shift ? Qt.ShiftModifier : Qt.NoModifier)
            compare(composer.viewModel.calls, data.calls)
            compare(composer.messageText, data.textAfter)
            verify(textArea(composer).activeFocus)
        }

        function test_editor_grows_from_72_to_180_then_scrolls_and_shrinks_back() {
            const composer = makeComposer()
            const scroller = findChild(composer, "editorScroller")
            compare(composer.textHeight, 72)

            composer.messageText = "one\ntwo\nthree\nfour"
            verify(composer.textHeight > 72 && composer.textHeight < 180, composer.textHeight)
            tryCompare(scroller, "height", composer.textHeight)

            composer.messageText = Array.from({ length: 30 }, (_, i) => "line " + i).join("\n")
            compare(composer.textHeight, 180)
            tryCompare(scroller, "height", 180)
            verify(scroller.contentHeight > scroller.height)

            composer.messageText = ""
            compare(composer.textHeight, 72)
            tryCompare(scroller, "height", 72)
        }

        function test_placeholder_follows_the_conversation_and_shows_while_focused() {
            const composer = makeComposer()
            compare(textArea(composer).placeholderText, "What's on your mind?")
            composer.viewModel.currentChatHasMessages = true
            composer.viewModel.currentChatChanged()
            compare(textArea(composer).placeholderText, "Message")

            focusEditor(composer)
            // The style's placeholder item is the text area's child showing it.
            let shown = false
            for (let i = 0; i < textArea(composer).children.length; ++i) {
                const child = textArea(composer).children[i]
                if (child.text === "Message")
                    shown = child.visible
            }
            verify(shown, "the placeholder shows in the focused, empty field")
        }

        function test_a_focus_request_is_served_once_and_withdrawn() {
            const composer = makeComposer()
            const handled = createTemporaryObject(spyComponent, root, { target: composer.editor,
                                                                         signalName: "focusHandled" })
            elsewhere.forceActiveFocus()
            composer.viewModel.shouldFocusInput = true
            tryCompare(textArea(composer), "activeFocus", true)
            compare(composer.viewModel.shouldFocusInput, false)
            compare(handled.count, 1)

            // A later request focuses again.
            elsewhere.forceActiveFocus()
            verify(!textArea(composer).activeFocus)
            composer.viewModel.shouldFocusInput = true
            tryCompare(textArea(composer), "activeFocus", true)
            compare(handled.count, 2)
        }

        function test_a_picker_opens_only_after_the_add_sheet_has_gone_data() {
            return [
                { tag: "Files", entry: "filesEntry", picker: "documentPicker" },
                { tag: "Photos", entry: "photosEntry", picker: "photoPicker" },
            ]
        }

        function test_a_picker_opens_only_after_the_add_sheet_has_gone(data) {
            const picker = createTemporaryObject(pickerComponent, root)
            const composer = makeComposer({ composer: { [data.picker]: picker } })
            picker.sheet = composer.addSheet
            mouseClick(findChild(composer, "attachButton"))
            tryCompare(composer.addSheet, "opened", true)
            mouseClick(findChild(composer.addSheet.contentItem, data.entry))
            compare(composer.pendingPickerAction, data.tag === "Files" ? "files" : "photos")
            compare(picker.openedWithSheetVisible.length, 0)
            tryVerify(() => picker.openedWithSheetVisible.length === 1)
            compare(picker.openedWithSheetVisible, [false])
            compare(composer.pendingPickerAction, "")
        }

        function test_closing_the_add_sheet_leaves_no_picker_pending_and_gives_the_focus_back() {
            const composer = makeComposer()
            focusEditor(composer)
            mouseClick(findChild(composer, "attachButton"))
            tryCompare(composer.addSheet, "opened", true)
            // Typing goes to the sheet, not to the field behind it.
            verify(!textArea(composer).activeFocus)
            mouseClick(findChild(composer.addSheet.contentItem, "sheetToolbarButton"))
            tryCompare(composer.addSheet, "visible", false)
            compare(composer.showAddSheet, false)
            compare(composer.pendingPickerAction, "")
            verify(!composer.showDocumentPicker && !composer.showPhotoPicker && !composer.showCamera)
            verify(textArea(composer).activeFocus)
        }

        function test_attach_button_is_disabled_while_busy_data() {
            return [
                { tag: "idle", loading: false, processing: false, enabled: true },
                { tag: "loading", loading: true, processing: false, enabled: false },
                { tag: "processing an attachment", loading: false, processing: true, enabled: false },
            ]
        }

        function test_attach_button_is_disabled_while_busy(data) {
            const composer = makeComposer({ controller: { isLoading: data.loading,
                                                          isProcessingAttachment: data.processing } })
            compare(findChild(composer, "attachButton").enabled, data.enabled)
        }

        function test_sheet_entries_follow_the_model_and_the_camera_data() {
            return [
                { tag: "multimodal with a camera", multimodal: true, camera: true,
                  entries: ["Camera", "Photos", "Files"] },
                { tag: "multimodal without a camera", multimodal: true, camera: false, entries: ["Photos", "Files"] },
                { tag: "text only", multimodal: false, camera: true, entries: ["Files"] },
            ]
        }

        function test_sheet_entries_follow_the_model_and_the_camera(data) {
            const controller = createTemporaryObject(controllerComponent, root,
                                                     { currentModelIsMultimodal: data.multimodal })
            const sheet = createTemporaryObject(sheetComponent, root, { viewModel: controller, models: catalogue,
                                                                         hasCamera: data.camera })
            sheet.open()
            tryCompare(sheet, "opened", true)
            compare(findChild(sheet.contentItem, "sheetTitle").text, "Add to Chat")
            const row = findChild(sheet.contentItem, "entries")
            const shown = []
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].visible)
                    shown.push(row.children[i].text)
            compare(shown, data.entries)
        }

        function test_picking_a_model_changes_it_and_keeps_the_sheet_open() {
            const controller = createTemporaryObject(controllerComponent, root)
            const sheet = createTemporaryObject(sheetComponent, root, { viewModel: controller, models: catalogue })
            sheet.open()
            tryCompare(sheet, "opened", true)
            const cards = findChild(sheet.contentItem, "modelCards")
            compare(cards.count, 3)
            const selected = () => [0, 1, 2].filter(i => cards.itemAtIndex(i).isSelected)
            compare(selected(), [0])
            compare(cards.itemAtIndex(1).displayName, "Beta Large")

            mouseClick(cards.itemAtIndex(1))
            compare(controller.calls, [["changeModel", "beta", true]])
            compare(selected(), [1])
            tryCompare(cards.itemAtIndex(1), "scale", 1.02)
            verify(sheet.visible)
        }

        function test_photos_keep_their_file_names_data() {
            const file = Qt.resolvedUrl("tst_composer.qml")
            const other = Qt.resolvedUrl("tst_sidebar.qml")
            const missing = Qt.resolvedUrl("no-such-photo.jpg")
            return [
                { tag: "one photo", files: [file], names: ["tst_composer.qml"] },
                { tag: "two photos", files: [other, file], names: ["tst_composer.qml", "tst_sidebar.qml"] },
                { tag: "an unreadable one is skipped", files: [file, missing], names: ["tst_composer.qml"] },
            ]
        }

        function test_photos_keep_their_file_names(data) {
            const composer = makeComposer()
            composer.processSelectedPhotos(data.files)
            // Each picture is read on a later turn.
            compare(composer.viewModel.images.length, 0)
            tryVerify(() => composer.viewModel.images.length === data.names.length)
            compare(composer.viewModel.images.map(i => i.fileName).sort(), data.names)
            verify(composer.viewModel.images.every(i => i.size > 0))
        }

        function test_web_search_toggles_and_shows_its_capsule() {
            const composer = makeComposer()
            const capsule = findChild(composer, "webSearchCapsule")
            verify(!capsule.visible)
            mouseClick(findChild(composer, "webSearchButton"))
            compare(composer.viewModel.calls, [["toggleWebSearch"]])
            verify(capsule.visible)
            mouseClick(findChild(composer, "webSearchButton"))
            verify(!capsule.visible)
        }

        function test_attachment_error_alert_shows_the_error_and_ok_clears_it_data() {
            return [{ tag: "OK clicked", key: 0 }, { tag: "Return", key: Qt.Key_Return }]
        }

        function test_attachment_error_alert_shows_the_error_and_ok_clears_it(data) {
            const composer = makeComposer()
            const alert = findChild(composer, "attachmentErrorAlert")
            focusEditor(composer)
            composer.viewModel.attachmentError = "Failed to load image"
            tryCompare(alert, "opened", true)
            compare(findChild(alert.contentItem, "alertTitle").text, "Attachment Error")
            compare(findChild(alert.contentItem, "alertMessage").text, "Failed to load image")
            if (data.key)
                keyClick(data.key)
            else
                mouseClick(alert.footer)
            tryCompare(alert, "visible", false)
            verify(textArea(composer).activeFocus)
            compare(composer.viewModel.attachmentError, "")
            compare(findChild(alert.contentItem, "alertMessage").text, "An error occurred")
        }

        function test_microphone_states_data() {
            return [
                { tag: "no voice service: idle, disabled", audio: null, loading: false, symbol: "mic.fill",
                  enabled: false, ring: false, busy: false },
                { tag: "idle", audio: {}, loading: false, symbol: "mic.fill", enabled: true, ring: false,
                  busy: false },
                { tag: "idle during an answer", audio: {}, loading: true, symbol: "mic.fill", enabled: false,
                  ring: false, busy: false },
                { tag: "recording", audio: { isRecording: true }, loading: false, symbol: "stop.fill", enabled: true,
                  ring: true, busy: false },
                { tag: "transcribing", audio: { isTranscribing: true }, loading: false, symbol: "", enabled: false,
                  ring: false, busy: true },
            ]
        }

        function test_microphone_states(data) {
            const audio = data.audio ? createTemporaryObject(audioComponent, root, data.audio) : null
            const composer = makeComposer({ controller: { isLoading: data.loading }, composer: { audioService: audio } })
            const mic = findChild(composer, "micButton")
            verify(mic.visible)
            compare(mic.enabled, data.enabled)
            compare(findChild(mic, "recordingRing").visible, data.ring)
            compare(findChild(mic, "transcribingIndicator").visible, data.busy)
            compare(findChild(mic, "micSymbol").visible, !data.busy)
            if (!data.busy)
                compare(findChild(mic, "micSymbol").name, data.symbol)
            compare(composer.isPulsing, data.ring)
        }

        function test_dictation_data() {
            return [
                { tag: "permission refused", audio: { permission: false }, text: "", recording: false,
                  error: "Microphone access is required for voice input. Check that a microphone is connected and allowed in your system's sound settings.", textAfter: "" },
                { tag: "recording cannot start", audio: { startError: "No microphone" }, text: "", recording: false,
                  error: "Failed to start recording: No microphone", textAfter: "" },
                { tag: "dictation into an empty field", audio: { isRecording: true, transcript: "hello there" },
                  text: "", recording: false, error: "", textAfter: "hello there" },
                { tag: "dictation after written text", audio: { isRecording: true, transcript: "world" },
                  text: "Hello", recording: false, error: "", textAfter: "Hello world" },
                { tag: "transcription fails", audio: { isRecording: true, transcriptionError: "Recording is empty" },
                  text: "Hello", recording: false, error: "Recording is empty", textAfter: "Hello" },
                { tag: "nothing was recorded", audio: { isRecording: true, recordedFile: "", transcript: "x" },
                  text: "Hello", recording: false, error: "", textAfter: "Hello" },
                { tag: "recording starts", audio: {}, text: "", recording: true, error: "", textAfter: "" },
            ]
        }

        function test_dictation(data) {
            const audio = createTemporaryObject(audioComponent, root, data.audio)
            const composer = makeComposer({ composer: { audioService: audio, messageText: data.text } })
            mouseClick(findChild(composer, "micButton"))
            compare(audio.isRecording, data.recording)
            compare(composer.viewModel.attachmentError, data.error)
            compare(composer.messageText, data.textAfter)
            if (data.error) {
                const alert = findChild(composer, "attachmentErrorAlert")
                tryCompare(alert, "opened", true)
                compare(findChild(alert.contentItem, "alertTitle").text, "Voice Input Error")
            }
        }

        // The service ends a recording by itself: at the time limit the
        // recording is transcribed as if the user had stopped it.
        function test_ended_data() {
            return [
                { tag: "the two-minute limit is transcribed like a stop", limit: true, transcript: "world",
                  error: "", textAfter: "Hello world", transcribed: "/tmp/limit.m4a" },
                { tag: "a lost microphone is reported", limit: false, transcript: "world",
                  error: "Recording stopped: the microphone is no longer available", textAfter: "Hello",
                  transcribed: "" },
            ]
        }

        function test_ended(data) {
            const audio = createTemporaryObject(audioComponent, root, { isRecording: true, transcript: data.transcript })
            const composer = makeComposer({ composer: { audioService: audio, messageText: "Hello" } })
            audio.isRecording = false
            if (data.limit)
                audio.recordingLimitReached("/tmp/limit.m4a")
            else
                audio.recordingFailed(data.error)
            compare(audio.transcribedFile, data.transcribed)
            compare(composer.viewModel.attachmentError, data.error)
            compare(composer.messageText, data.textAfter)
        }
    }

    // A picker that notes, each time it is opened, whether the sheet was
    // still on screen.
    Component {
        id: pickerComponent
        QtObject {
            property var sheet
            property var openedWithSheetVisible: []
            function open() { openedWithSheetVisible = openedWithSheetVisible.concat([sheet.visible]) }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
