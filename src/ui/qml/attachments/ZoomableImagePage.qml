import QtQuick
import Quorvel

// One page of the image viewer: the picture fitted to the page, zoomed about
// its centre by pinching (never left below its fitted size) and back to it
// by a double tap. A picture that does not decode gets a notice instead.
Item {
    id: root

    // One attachment: {id, fileName, hasImageData, ...}.
    property var attachment: ({})
    // Where the picture comes from: the attachment's data, or its thumbnail
    // when the data is gone.
    property url source: attachment && attachment.id && (attachment.hasImageData || attachment.thumbnailBase64)
                         ? AttachmentHelper.imageUrl(attachment.id) : ""
    property real zoomScale: 1.0
    // The zoom a new pinch starts from.
    property real lastZoomScale: 1.0

    readonly property bool hasImage: picture.status === Image.Ready
    readonly property bool failed: picture.status === Image.Error || picture.status === Image.Null

    Image {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        source: root.source
        fillMode: Image.PreserveAspectFit
        visible: root.hasImage
        scale: root.zoomScale
        smooth: true
        mipmap: true
    }

    PinchHandler {
        id: pinch
        target: null
        enabled: root.hasImage
        onActiveScaleChanged: {
            if (active) {
                resetZoom.stop()
                root.zoomScale = root.lastZoomScale * activeScale
            }
        }
        onActiveChanged: {
            if (!active) {
                root.zoomScale = Math.max(root.zoomScale, 1.0)
                root.lastZoomScale = root.zoomScale
            }
        }
    }

    TapHandler {
        enabled: root.hasImage
        onDoubleTapped: {
            root.lastZoomScale = 1.0
            resetZoom.restart()
        }
    }

    NumberAnimation {
        id: resetZoom
        target: root
        property: "zoomScale"
        to: 1.0
        duration: 350
        easing.type: Easing.InOutQuad
    }

    Column {
        objectName: "loadFailure"
        anchors.centerIn: parent
        visible: root.failed
        spacing: 8

        Symbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "photo"
            size: 40
            color: Qt.rgba(1, 1, 1, 0.5)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Unable to load image"
            font.pixelSize: Theme.captionSize
            color: Qt.rgba(1, 1, 1, 0.5)
        }
    }
}
