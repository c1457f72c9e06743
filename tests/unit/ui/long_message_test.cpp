// A long message on the conversation screen with a real controller: pasted
// into the composer it is drawn only where the field shows it and sent it
// leaves nothing of itself in the field; the text view of its sheet lays it
// out once.
#include "UiRegistration.h"
#include "common/LargeTextViewport.h"
#include "platform/Platform.h"
#include "support/DemoControllerEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTest>
#include <QTextDocument>

using namespace quorvel;

namespace {

// Paragraphs of words, well past the length from which a TextEdit draws
// only what is in view.
QString longText()
{
    QString text;
    for (int i = 0; text.size() < 60000; ++i)
        text += QStringLiteral("Paragraph %1 goes on with a few words that wrap over the field's width. ").arg(i) +
                QStringLiteral("More words follow, and more.\n\n");
    return text;
}

class LongMessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        ASSERT_TRUE(env.start());
        Platform::installPreferences(std::make_shared<JsonPreferenceStore>(env.dir.filePath("shared.json")));
        registerCoreSingletons();
        vm = env.makeController();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvel\nChatListView {}",
                          QUrl(QStringLiteral("qrc:/test/LongMessage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        screen.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"viewModel", QVariant::fromValue(vm.get())}})));
        ASSERT_TRUE(screen);
        window.resize(390, 700);
        screen->setParentItem(window.contentItem());
        screen->setSize(QSizeF(390, 700));
        window.show();
        window.requestActivate();
        ASSERT_TRUE(test::waitUntil([&] { return window.isExposed(); }));
        input = find(window.contentItem(), QStringLiteral("composerInput"));
        ASSERT_TRUE(input);
    }

    static QQuickItem* find(QQuickItem* item, const QString& name)
    {
        if (item->objectName() == name && item->isVisible())
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, name))
                return found;
        return nullptr;
    }

    // The long text pasted into the composer as the user does it.
    void paste(const QString& text)
    {
        input->forceActiveFocus();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(input->property("length").toInt(), text.size());
    }

    test::DemoControllerEnvironment env;
    std::unique_ptr<ChatViewModel> vm;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> screen;
    QQuickItem* input = nullptr;
};

}  // namespace

TEST_F(LongMessageTest, APastedLongTextIsDrawnOnlyWhereTheFieldShowsItUntilItIsSent)
{
    EXPECT_FALSE(LargeTextViewport::drawsOnlyInView(input));
    paste(longText());
    // Drawn whole, every glyph of it went into the scene (gigabytes for a
    // megabyte), and again on every keystroke.
    EXPECT_TRUE(LargeTextViewport::drawsOnlyInView(input));
    QTest::keyClick(&window, Qt::Key_X);
    EXPECT_TRUE(LargeTextViewport::drawsOnlyInView(input));

    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return vm->messages().size() == 2; }));
    EXPECT_EQ(vm->messages().first().content, (longText() + QLatin1Char('x')).trimmed());
    EXPECT_EQ(input->property("length").toInt(), 0);
    EXPECT_FALSE(LargeTextViewport::drawsOnlyInView(input));
    // A new text, not an edit: undoing finds nothing of the message sent.
    EXPECT_FALSE(input->property("canUndo").toBool());
}

TEST_F(LongMessageTest, TheLongMessageSheetsTextIsLaidOutOnceAtTheWidthItGetsAsItOpens)
{
    // The sheet's text view as a sheet makes it: with its text, and its width
    // only once it opens. Counted from before the view completes.
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvel\nItem { property alias text: view.text\n"
                      "SelectableTextView { id: view; width: parent.width; height: 300 } }",
                      QUrl(QStringLiteral("qrc:/test/SheetText.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QQuickItem> sheet(qobject_cast<QQuickItem*>(component.beginCreate(engine.rootContext())));
    ASSERT_TRUE(sheet);
    sheet->setProperty("text", longText());
    auto* text = sheet->findChild<QQuickItem*>(QStringLiteral("selectableText"));
    ASSERT_TRUE(text);
    QTextDocument* document = text->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    // The widths the text was laid out at, one entry per change of width (a
    // layout reports its size as it goes, more than once); the document may
    // make its layout anew when its text is set.
    QList<qreal> widths;
    QMetaObject::Connection sizes;
    auto follow = [&] {
        QObject::disconnect(sizes);
        sizes = QObject::connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                                 [&](const QSizeF& size) {
                                     if (widths.isEmpty() || widths.last() != size.width())
                                         widths.append(size.width());
                                 });
    };
    follow();
    QObject::connect(document, &QTextDocument::documentLayoutChanged, follow);
    component.completeCreate();
    sheet->setParentItem(window.contentItem());
    sheet->setWidth(350);

    ASSERT_TRUE(test::waitUntil([&] { return document->characterCount() > 60000; }));
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(text->property("text").toString(), longText());
    // At its width only: not also at the widths it had before, nor unwrapped
    // to measure it (a megabyte took a second each time).
    EXPECT_EQ(widths, QList<qreal>{text->width()});
    EXPECT_TRUE(LargeTextViewport::drawsOnlyInView(text));
}
