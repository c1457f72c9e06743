// The composer on a real controller, offscreen at phone width: a focus
// request, Return and the placeholder, the web-search switch reaching the
// stored settings, picked photos in the pending strip. The pictures of the
// composer in both looks, with attachments and with the add sheet open, are
// written to screenshots/ in the build folder for people to look at.
#include "attachments/AttachmentImageIndex.h"
#include "listmodels/ModelListModel.h"
#include "support/DemoControllerEnvironment.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace quorvel;

namespace {

// Whether an item under root has the Boolean property set.
bool hasItemWith(QQuickItem* root, const char* property)
{
    // True as soon as root or any descendant has the property set to true; an unset property reads
    // as false.
    if (root->property(property).toBool())
        return true;
    const auto children = root->childItems();
    return std::any_of(children.begin(), children.end(), [&](QQuickItem* c) { return hasItemWith(c, property); });
}

// The composer is pinned to the bottom of the scene and exposed through an alias, so the test
// reaches it with property("composer").
const char* const kScene = R"(
import QtQuick
import Quorvel
Rectangle {
    id: scene
    property var controller
    property var models
    property bool dark: false
    property alias composer: composer
    color: Theme.chatBackground(dark)
    MessageInputView {
        id: composer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        viewModel: scene.controller
        models: scene.models
        isDarkMode: scene.dark
    }
}
)";

// Each test gets a fresh demo environment, controller, model list and engine. show() must run
// before item(), click(), type() or save(), as they use the composer and window it sets.
class ComposerView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static local's initialiser runs once per process, so the style is set before the first
        // QML is created and never again for later tests.
        static const bool styled = (QQuickStyle::setStyle(QStringLiteral("Basic")), true);
        Q_UNUSED(styled);
        ASSERT_TRUE(env.start());
        vm = env.makeController();
        // The controller is registered with the shared image index before any test adds
        // attachments.
        AttachmentImageIndex::shared().track(vm.get());
        models = std::make_unique<ModelListModel>(*env.config);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // The scene in a window of the given height, shown.
    void show(bool dark, int height = 300)
    {
        // show() may run twice in a test; the new scene and window then replace the earlier ones.
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/test/ComposerScene.qml")));
        scene.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"controller", QVariant::fromValue(vm.get())},
                                                   {"models", QVariant::fromValue(models.get())},
                                                   {"dark", dark}})));
        ASSERT_TRUE(scene) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        // 390 pixels wide, the phone width.
        window->resize(390, height);
        scene->setParentItem(window->contentItem());
        scene->setSize(QSizeF(390, height));
        window->show();
        // The window is activated and exposure awaited, so clicks, keys and grabs act on a drawn
        // window.
        window->requestActivate();
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));
        composer = scene->property("composer").value<QQuickItem*>();
        ASSERT_TRUE(composer);
    }

    // A missing item is reported as a failure and null is returned.
    QQuickItem* item(const char* name) const
    {
        auto* found = composer->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    // Clicks the target's centre, mapped to scene coordinates and rounded to whole pixels.
    void click(QQuickItem* target)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // One key click per byte, so only plain ASCII text can be typed this way.
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(window.get(), *c);
    }

    // True once no attachment is being processed, false if the wait times out.
    bool settle()
    {
        return test::waitUntil([&] { return !vm->isProcessingAttachment(); });
    }

    // Pending events are handled first so the grab shows the latest state; the file goes to
    // screenshots/ beside the binary's folder.
    void save(const QString& name)
    {
        const QDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
        QDir().mkpath(out.path());
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->grabWindow().save(out.filePath(name)));
    }

    // Members are destroyed in reverse order, so the controller and model list go before the
    // environment they were made from.
    test::DemoControllerEnvironment env;
    std::unique_ptr<ChatViewModel> vm;
    std::unique_ptr<ModelListModel> models;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> scene;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* composer = nullptr;
};

}  // namespace

TEST_F(ComposerView, FocusRequestThenReturnSendsAndThePlaceholderTurnsToMessage)
{
    show(false);
    QQuickItem* input = item("composerInput");
    EXPECT_EQ(input->property("placeholderText").toString(), "What's on your mind?");

    // The focus request is consumed: once the input has focus the flag reads false again.
    vm->setShouldFocusInput(true);
    ASSERT_TRUE(test::waitUntil([&] { return input->hasActiveFocus(); }));
    EXPECT_FALSE(vm->shouldFocusInput());

    // An answer that stalls stays loading however busy the machine is.
    type("  #fail stall  ");
    EXPECT_EQ(composer->property("messageText").toString(), "  #fail stall  ");
    // Return sends the trimmed text, giving the user's message and the assistant's entry; the
    // input is cleared, keeps focus and its placeholder becomes "Message".
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_EQ(vm->messages().size(), 2);
    EXPECT_EQ(vm->messages().first().content, "#fail stall");
    EXPECT_EQ(composer->property("messageText").toString(), "");
    EXPECT_TRUE(input->hasActiveFocus());
    EXPECT_EQ(input->property("placeholderText").toString(), "Message");

    // A Return during the answer sends nothing and keeps what was typed.
    ASSERT_TRUE(vm->isLoading());
    type("next");
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(vm->messages().size(), 2);
    EXPECT_EQ(composer->property("messageText").toString(), "next");
    // The stalled answer is cancelled so no generation is still running when the fixture is torn
    // down.
    vm->cancelGeneration();
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }));
}

// One click must reach the controller, the settings object and the stored "webSearchEnabled" key,
// and show the capsule; the second click stores false again.
TEST_F(ComposerView, WebSearchSwitchIsStoredInTheSettings)
{
    show(false);
    ASSERT_FALSE(vm->isWebSearchEnabled());
    click(item("webSearchButton"));
    EXPECT_TRUE(vm->isWebSearchEnabled());
    EXPECT_TRUE(env.settings->webSearchEnabled());
    EXPECT_EQ(env.store.boolValue("webSearchEnabled"), true);
    EXPECT_TRUE(item("webSearchCapsule")->isVisible());
    click(item("webSearchButton"));
    EXPECT_EQ(env.store.boolValue("webSearchEnabled"), false);
}

TEST_F(ComposerView, PickedPhotosAndThePendingStripWithScreenshots)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath("IMG_2001.jpg");
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::encodedPhoto(QColor(40, 120, 200), 1200, 800));
    file.close();
    const QString notes = dir.filePath("notes.md");
    QFile notesFile(notes);
    ASSERT_TRUE(notesFile.open(QIODevice::WriteOnly));
    notesFile.write("# Notes\n");
    notesFile.close();

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Pending attachments are cleared at the start of each look, so the dark pass begins with
        // an empty strip like the light one.
        vm->clearPendingAttachments();
        show(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_FALSE(item("pendingAttachments")->isVisible());
        save(QStringLiteral("composer-empty-%1.png").arg(look));

        // Photos arrive as a QVariant list of file URLs; the attachment keeps the file's own name.
        QMetaObject::invokeMethod(composer, "processSelectedPhotos",
                                  Q_ARG(QVariant, QVariant(QStringList{QUrl::fromLocalFile(photo).toString()})));
        ASSERT_TRUE(test::waitUntil([&] { return vm->pendingAttachments().size() == 1; }));
        ASSERT_TRUE(settle());
        EXPECT_EQ(vm->pendingAttachments().first().fileName, "IMG_2001.jpg");
        vm->addDocumentAttachment(notes, "Meeting notes.md");
        ASSERT_TRUE(settle());
        EXPECT_TRUE(item("pendingAttachments")->isVisible());
        composer->setProperty("messageText", QStringLiteral("What do these two have in common? Please compare "
                                                            "them point by point and keep it short."));
        // The picture is taken only once some item reports a thumbnail, so the strip is drawn with
        // its pictures.
        ASSERT_TRUE(test::waitUntil([&] { return hasItemWith(composer, "showsThumbnail"); }));
        save(QStringLiteral("composer-attachments-%1.png").arg(look));

        // Web search on, then the add sheet for a model that reads images, over a
        // taller window.
        composer->setProperty("messageText", QString());
        // A fresh scene at 700 pixels high, with room for the add sheet; the message was cleared
        // first so the composer starts empty.
        show(dark, 700);
        click(item("webSearchButton"));
        QQuickItem* capsule = item("webSearchCapsule");
        // Wait until the button has grown at least to the capsule's implicit width before the
        // picture is taken.
        ASSERT_TRUE(test::waitUntil([&] { return item("webSearchButton")->width() >= capsule->implicitWidth(); }));
        save(QStringLiteral("composer-web-search-%1.png").arg(look));
        // The second model is copied and marked as reading images, so the add sheet is opened for
        // such a model.
        ASSERT_GE(env.config->availableModels().size(), 2);
        ModelType readsImages = env.config->availableModels().at(1);
        readsImages.isMultimodal = true;
        vm->changeModel(readsImages, false);
        click(item("attachButton"));
        QObject* sheet = composer->property("addSheet").value<QObject*>();
        ASSERT_TRUE(test::waitUntil([&] { return sheet->property("opened").toBool(); }));
        save(QStringLiteral("composer-add-sheet-%1.png").arg(look));
        // Web search is turned off again; otherwise the dark pass's click would switch it off
        // instead of on.
        vm->setIsWebSearchEnabled(false);
    }
}
