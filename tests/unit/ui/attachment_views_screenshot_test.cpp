// The attachment views drawn offscreen with a real controller behind them:
// the pictures reach QML through the attachment image provider (no Base64
// text passes through the views), for a sent message, the pending strip and
// the viewer. The pictures are written to screenshots/ in the build folder
// for people to look at.
#include "attachments/AttachmentHelper.h"
#include "attachments/AttachmentImageIndex.h"
#include "listmodels/MessageListModel.h"
#include "support/DemoControllerEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include "support/TestImages.h"

#include <QQuickStyle>
#include <QQuickWindow>

using namespace quorvel;

namespace {

QByteArray photo(QColor colour, int width, int height)
{
    return test::encodedPhoto(colour, width, height);
}

// Walks the tree depth first, parent before children, and collects every item, the root included,
// on which the property exists; its value does not matter. The checks below index the result by
// position, so they rely on this order following the child order. The lambda is held in a
// std::function so that it can call itself.
QList<QQuickItem*> itemsWith(QQuickItem* root, const char* property)
{
    QList<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->property(property).isValid())
            out << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return out;
}

// The indicator shows the sent message's attachments, passed in as sent. The preview bar's model
// is built on the same controller, so it lists whatever is waiting to be sent. The dark flag
// switches both the background and each view's colours.
const char* const kScene = R"(
import QtQuick
import Quorvel
Rectangle {
    id: scene
    property var controller
    property var sent: []
    property bool dark: false
    color: dark ? "#121212" : "white"
    Column {
        x: 16; y: 16
        width: scene.width - 32
        spacing: 24
        MessageAttachmentIndicator {
            anchors.right: parent.right
            attachments: scene.sent
            isDarkMode: scene.dark
        }
        AttachmentPreviewBar {
            width: parent.width
            isDarkMode: scene.dark
            model: PendingAttachmentListModel { controller: scene.controller }
        }
    }
}
)";

// Both properties are read from the controller when the overlay is created, so the controller must
// open its viewer before this component is created.
const char* const kViewer = R"(
import QtQuick
import Quorvel
ImageViewerOverlay {
    property var controller
    images: AttachmentHelper.viewerImages(controller)
    initialIndex: controller.imageViewerIndex
}
)";

}  // namespace

TEST(AttachmentViewsScreenshot, PicturesComeThroughTheProviderInEveryView)
{
    // The style has to be set before any QML engine loads the views, and the first engine is made
    // in the loop below.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    test::DemoControllerEnvironment env;
    ASSERT_TRUE(env.start());
    auto vm = env.makeController();
    // The controller is registered with the shared index so that its pictures can be looked up by
    // the views' image addresses.
    AttachmentImageIndex::shared().track(vm.get());
    // Each add is followed by this wait, so an attachment finishes processing before the next one
    // starts.
    const auto settle = [&] { return test::waitUntil([&] { return !vm->isProcessingAttachment(); }); };

    // A sent message with four photos (one upright, one wide) and a document.
    const QColor colours[] = {QColor(30, 120, 200), QColor(40, 140, 60), QColor(210, 160, 60), QColor(30, 30, 80)};
    for (int i = 0; i < 4; ++i) {
        // Index 1 gives 600 x 900, an upright photo; the other three are 1200 x 700.
        vm->addImageAttachment(photo(colours[i], i == 1 ? 600 : 1200, i == 1 ? 900 : 700),
                               QStringLiteral("photo%1.jpg").arg(i));
        ASSERT_TRUE(settle());
    }
    // The folder stays alive to the end of the test, because the same file is attached again as a
    // pending document further down.
    QTemporaryDir dir;
    const QString notes = dir.filePath("notes.md");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2300, 'x'));
    file.close();
    vm->addDocumentAttachment(notes, "notes.md");
    ASSERT_TRUE(settle());
    // Sending moves all five attachments into a message, which is read back as row 0 and later
    // handed to the scene as its sent property.
    vm->sendMessage("Look at these");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }));
    MessageListModel messages;
    messages.setController(vm.get());
    const QVariant sent = messages.data(messages.index(0), MessageListModel::AttachmentsRole);

    // Waiting to be sent: a photo, a document, and a picture that failed.
    vm->addImageAttachment(photo(QColor(200, 60, 60), 800, 800), "sunset.jpg");
    ASSERT_TRUE(settle());
    vm->addDocumentAttachment(notes, "Quarterly report.pdf");
    ASSERT_TRUE(settle());
    // These bytes are no picture, so this attachment ends up as the failed chip checked below.
    vm->addImageAttachment("not a picture", "broken.png");
    ASSERT_TRUE(settle());

    // The folder sits next to the test binary's folder; mkpath creates it only if it is missing.
    const QDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QDir().mkpath(out.path());
    // Each mode gets its own engine, component and window, and all of them are destroyed at the
    // end of the pass.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The URL only names the component; its text comes from kScene.
        component.setData(kScene, QUrl(QStringLiteral("qrc:/test/AttachmentScene.qml")));
        // The controller is given as an initial property, so the pending model has it from the
        // start, before the first frame is drawn.
        std::unique_ptr<QQuickItem> scene(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"controller", QVariant::fromValue(vm.get())}, {"sent", sent}, {"dark", dark}})));
        ASSERT_TRUE(scene) << component.errorString().toStdString();
        QQuickWindow window;
        window.resize(390, 360);
        scene->setParentItem(window.contentItem());
        scene->setSize(QSizeF(390, 360));
        window.show();
        // The window is drawn only once it is exposed, and only then are the images requested and
        // the window grabbed.
        ASSERT_TRUE(test::waitUntil([&] { return window.isExposed(); }));

        // Four thumbnails are expected, one for each photo of the sent message; the document has
        // none. Each one must have loaded through the provider.
        const auto thumbnails = itemsWith(scene.get(), "isLoaded");
        ASSERT_EQ(thumbnails.size(), 4);
        for (QQuickItem* t : thumbnails)
            EXPECT_TRUE(t->property("isLoaded").toBool());
        // There are three pending chips, in the order they were added: the photo shows a
        // thumbnail, while the document and the failed picture do not.
        const auto chips = itemsWith(scene.get(), "showsThumbnail");
        ASSERT_EQ(chips.size(), 3);
        EXPECT_TRUE(chips[0]->property("showsThumbnail").toBool());
        EXPECT_FALSE(chips[1]->property("showsThumbnail").toBool());  // a document
        EXPECT_FALSE(chips[2]->property("showsThumbnail").toBool());  // failed
        ASSERT_TRUE(window.grabWindow().save(out.filePath(dark ? "attachments-dark.png" : "attachments-light.png")));
    }

    // The viewer on the second photo.
    const QString second = vm->currentChat()->messages.first().attachments[1].id;
    // The viewer lists the four photos, so the second photo is at index 1. The currentIndex check
    // below confirms this.
    vm->openImageViewerForAttachment(second);
    ASSERT_TRUE(vm->showImageViewer());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kViewer, QUrl(QStringLiteral("qrc:/test/Viewer.qml")));
    std::unique_ptr<QQuickItem> viewer(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{"controller", QVariant::fromValue(vm.get())}})));
    ASSERT_TRUE(viewer) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(390, 844);
    viewer->setParentItem(window.contentItem());
    viewer->setSize(QSizeF(390, 844));
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isExposed(); }));
    EXPECT_EQ(viewer->property("currentIndex").toInt(), 1);
    // Every page that exists must hold a loaded picture; at least one page has to exist.
    const auto pages = itemsWith(viewer.get(), "hasImage");
    ASSERT_FALSE(pages.isEmpty());
    for (QQuickItem* page : pages)
        EXPECT_TRUE(page->property("hasImage").toBool());
    ASSERT_TRUE(window.grabWindow().save(out.filePath("image-viewer.png")));
}
