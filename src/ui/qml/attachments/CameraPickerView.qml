import QtQuick
import QtMultimedia
import Quorvel

// Full-screen camera: a viewfinder, a shutter and Cancel. Only offered where
// CameraAvailability.hasCamera. The picture is saved as "Camera Photo.jpg"
// (JPEG, quality 0.85) and handed over by path, ready for
// addImageAttachment(path); a capture that yields no picture hands over
// nothing. Either way the view reports `dismissed` for its presenter.
Rectangle {
    id: root

    signal imageCaptured(string path, string fileName)
    signal dismissed()

    property bool isCapturing: false

    color: "black"

    CaptureSession {
        camera: Camera {
            id: camera
            active: root.visible
        }
        imageCapture: ImageCapture {
            id: capture
            onImageCaptured: (requestId, image) => {
                const path = AttachmentHelper.saveCameraPhoto(image)
                if (path.length > 0)
                    root.imageCaptured(path, "Camera Photo.jpg")
                root.isCapturing = false
                root.dismissed()
            }
            onErrorOccurred: (requestId, error, message) => {
                root.isCapturing = false
                root.dismissed()
            }
        }
        videoOutput: viewfinder
    }

    VideoOutput {
        id: viewfinder
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
    }

    Text {
        objectName: "cancelButton"
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.verticalCenter: shutter.verticalCenter
        text: "Cancel"
        font.pixelSize: Theme.bodySize
        color: "white"
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: root.dismissed()

        MouseArea {
            anchors.fill: parent
            anchors.margins: -10
            onClicked: root.dismissed()
        }
    }

    // The shutter: a white disc in a white ring.
    Rectangle {
        id: shutter
        objectName: "shutterButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        width: 72
        height: 72
        radius: 36
        color: "transparent"
        border.color: "white"
        border.width: 4
        opacity: capture.readyForCapture && !root.isCapturing ? 1 : 0.4
        Accessible.role: Accessible.Button
        Accessible.name: "Take Picture"
        Accessible.onPressAction: shutterArea.takePicture()

        Rectangle {
            anchors.centerIn: parent
            width: 58
            height: 58
            radius: 29
            color: "white"
        }

        MouseArea {
            id: shutterArea
            anchors.fill: parent
            enabled: capture.readyForCapture && !root.isCapturing
            onClicked: takePicture()
            function takePicture() {
                if (!enabled)
                    return
                root.isCapturing = true
                capture.capture()
            }
        }
    }
}
