// Find in the conversation and copying a message as text: the text a message
// shows (what "Copy" takes and what find searches), the counts and the
// current match over a real controller's messages, and the screen: matches
// marked in the rows, the current one brought into view even from a row not
// made yet, and the marks gone when the bar closes.
#include "UiRegistration.h"
#include "content/ShownText.h"
#include "find/ConversationFind.h"
#include "find/FindHighlighter.h"
#include "listmodels/MessageListModel.h"
#include "platform/Platform.h"
#include "streaming/StreamingMarkdownChunker.h"
#include "support/DemoControllerEnvironment.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

using namespace quorvel;

namespace {

Message message(MessageRole role, const QString& text, bool chunked = false)
{
    Message m;
    m.role = role;
    m.content = text;
    m.timestamp = QDateTime::currentDateTimeUtc();
    if (chunked) {
        test::FakeClock clock;
        StreamingMarkdownChunker chunker(clock);
        for (const QChar c : text)
            chunker.appendToken(QString(c));
        chunker.finalize();
        m.contentChunks = chunker.getAllChunks();
    }
    return m;
}

TEST(ShownText, CopyTakesTheTextAsShownAndMarkdownTheSource)
{
    const struct {
        const char* name;
        const char* role;
        QString content;
        QString shown;
    } cases[] = {
        {"emphasis, code and links lose their syntax", "assistant",
         "Some **bold**, *em*, `code` and a [link](https://a.org).", "Some bold, em, code and a link."},
        {"citations read as their sources' hosts", "assistant",
         "Berlin [1](#cite-1~https%3A%2F%2Fen.wikipedia.org%2Fwiki%2FBerlin~Berlin).", "Berlin en.wikipedia.org."},
        {"formulas as their source", "assistant", "Area \\(A = \\pi r^2\\) and\n\n\\[e^{i\\pi} + 1 = 0\\]",
         "Area A = \\pi r^2 and\ne^{i\\pi} + 1 = 0"},
        {"code blocks as their lines", "assistant", "Run:\n\n```sh\nmake -j2\n```\n\nDone.", "Run:\nmake -j2\nDone."},
        {"tables as cells and rows", "assistant", "| a | b |\n|---|---|\n| **1** | 2 |\n", "a\tb\n1\t2"},
        {"lists as their items", "assistant", "1. one\n2. two\n\n- [x] done", "one\ntwo\n\u2611 done"},
        {"a question is its Markdown as written", "user", "What is `x` in [1](#cite-1~u~t)?", "What is x in 1?"},
        {"only what follows inline reasoning", "assistant", "<think>hmm</think>\n\nThe *answer*.", "The answer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownText::ofMessage(c.role, c.content), c.shown);
    }
}

// Find counts what the views draw: a formula is one object character, so a
// search never matches inside one; chunked answers count as drawn block by block.
TEST(ShownText, FindSearchesTheTextAsTheViewsDrawIt)
{
    const QString content = "The area \\(r^2\\) grows.\n\n```py\nr = 2\n```\n\n| r | 2r |\n|---|---|\n| 1 | 2 |\n";
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "whole");
        const Message m = message(MessageRole::assistant, content, chunked);
        const QString text =
            ShownText::ofMessage({"assistant", m.content, false, m.contentChunks, false}, ShownText::Formulas::object);
        EXPECT_FALSE(text.contains("r^2"));
        EXPECT_TRUE(text.contains(QChar::ObjectReplacementCharacter));
        EXPECT_EQ(FindHighlighter::count(text, u"R"), 5) << text.toStdString();
    }
}

class ConversationFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        env = std::make_unique<test::DemoControllerEnvironment>();
        ASSERT_TRUE(env->start());
        Platform::installPreferences(std::make_shared<JsonPreferenceStore>(env->dir.filePath("shared.json")));
        registerCoreSingletons();
        vm = env->makeController();
    }

    // 120 messages of the demo service's; "zebra" only in message 3
    // (twice) and 110, "Apple" in every answer.
    Chat conversation() const
    {
        Chat chat;
        chat.serviceId = env->config->currentServiceId();
        chat.id = QStringLiteral("8264999999999_find");
        chat.title = QStringLiteral("Find");
        chat.titleState = Chat::TitleState::manual;
        for (int i = 0; i < 120; ++i) {
            if (i % 2 == 0) {
                chat.messages.append(message(MessageRole::user, QStringLiteral("Question %1?").arg(i)));
                continue;
            }
            QString text = QStringLiteral("An apple a day, answer %1, with **apples** and a longer sentence "
                                          "so the answer wraps over lines on a phone.")
                               .arg(i);
            if (i == 3)
                text += QStringLiteral("\n\nA zebra here and\n\n```\nzebra = 1\n```");
            if (i == 111)
                text += QStringLiteral("\n\n- a *zebra* at the end");
            chat.messages.append(message(MessageRole::assistant, text, i == 3));
        }
        return chat;
    }

    std::unique_ptr<test::DemoControllerEnvironment> env;
    std::unique_ptr<ChatViewModel> vm;
};

TEST_F(ConversationFindTest, CountsAndStepsThroughTheMatchesInOrder)
{
    vm->selectChat(conversation());
    MessageListModel model;
    model.setController(vm.get());
    ConversationFind find;
    find.setModel(&model);
    find.setActive(true);

    find.setQuery("ZEBRA");
    EXPECT_EQ(find.count(), 3);
    EXPECT_EQ(find.label(), "1 of 3");
    EXPECT_EQ(find.currentRow(), 3);
    EXPECT_EQ(find.currentOccurrence(), 0);
    find.next();
    EXPECT_EQ(find.currentRow(), 3);
    EXPECT_EQ(find.currentOccurrence(), 1);  // in the code block
    find.next();
    EXPECT_EQ(find.currentRow(), 111);
    find.next();
    EXPECT_EQ(find.label(), "1 of 3");  // round again
    find.previous();
    EXPECT_EQ(find.label(), "3 of 3");

    // Another query starts at its first match from the top of the view; a
    // longer query keeps the place where it still matches.
    find.setFromRow(100);
    find.setQuery("apple");
    EXPECT_EQ(find.count(), 120);
    EXPECT_EQ(find.currentRow(), 101);
    find.setQuery("apples");
    EXPECT_EQ(find.count(), 60);
    EXPECT_EQ(find.label(), "51 of 60");
    find.setFromRow(110);
    find.setQuery("zebra");
    EXPECT_EQ(find.label(), "3 of 3");
    find.setFromRow(112);
    find.setQuery("z");
    EXPECT_EQ(find.label(), "1 of 3") << "past the last match it starts again from the first";
    find.setFromRow(0);
    find.setQuery("nothing like it");
    EXPECT_EQ(find.count(), 0);
    EXPECT_EQ(find.label(), "No matches");
    EXPECT_EQ(find.currentRow(), -1);

    // A message sent meanwhile is searched too.
    find.setQuery("zebra");
    vm->sendMessage("one more zebra");
    EXPECT_EQ(find.count(), 4);
    find.setQuery("");
    EXPECT_EQ(find.label(), "");
    EXPECT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 30000));
}

class FindOnScreenTest : public ConversationFindTest {
protected:
    void SetUp() override
    {
        ConversationFindTest::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvel\nChatListView {}", QUrl(QStringLiteral("qrc:/test/F.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        screen.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"viewModel", QVariant::fromValue(vm.get())}})));
        ASSERT_TRUE(screen);
        window.resize(390, 700);
        screen->setParentItem(window.contentItem());
        screen->setSize(QSizeF(390, 700));
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return window.isExposed(); }));
        list = screen->findChild<QQuickItem*>(QStringLiteral("messageList"));
        bar = screen->findChild<QQuickItem*>(QStringLiteral("findBar"));
        field = screen->findChild<QQuickItem*>(QStringLiteral("findField"));
        ASSERT_TRUE(list && bar && field);
    }

    QQuickItem* row(int index) const
    {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }

    // The marks shown below item: how many, and the current one's view.
    static int marks(QQuickItem* item, QQuickItem** current = nullptr)
    {
        int n = 0;
        const QVariant count = item->property("findMatchCount");
        if (count.isValid() && item->property("findCurrent").isValid()) {
            if (current && item->property("findCurrent").toInt() >= 0)
                *current = item;
            return count.toInt();
        }
        for (QQuickItem* child : item->childItems())
            n += marks(child, current);
        return n;
    }

    static void settle(int ms = 300)
    {
        test::waitUntil([] { return false; }, ms);
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> screen;
    QQuickItem* list = nullptr;
    QQuickItem* bar = nullptr;
    QQuickItem* field = nullptr;
};

TEST_F(FindOnScreenTest, TheCurrentMatchIsMarkedAndBroughtIntoViewThenClosingClearsTheMarks)
{
    vm->selectChat(conversation());
    settle(800);
    // The list shows the conversation's end; message 3's row is not made.
    EXPECT_EQ(row(3), nullptr);

    QMetaObject::invokeMethod(screen.get(), "openFind");
    EXPECT_TRUE(field->hasActiveFocus());
    field->setProperty("text", "zebra");
    // The row is made and placed over a few frames (slow ones under the
    // sanitizers).
    EXPECT_TRUE(test::waitUntil([&] { return row(3) && marks(row(3)) == 2; }, 5000));
    settle();
    EXPECT_EQ(bar->property("label").toString(), "1 of 3");
    auto* label = bar->findChild<QQuickItem*>(QStringLiteral("findCount"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), "1 of 3");

    // Message 3 was made and its first match is on screen, marked current.
    QQuickItem* made = row(3);
    ASSERT_TRUE(made);
    EXPECT_EQ(marks(made), 2);
    QQuickItem* current = nullptr;
    marks(made, &current);
    ASSERT_TRUE(current);
    const qreal y = current->mapToItem(list, QPointF(0, 0)).y();
    EXPECT_GE(y + current->height(), 0);
    EXPECT_LE(y, list->height());

    // Next: the match in the code block; Shift+Return back; F3 on.
    QMetaObject::invokeMethod(screen.get(), "findNext");
    settle();
    current = nullptr;
    marks(row(3), &current);
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->property("wraps").isValid()) << "the code block's match";
    QMetaObject::invokeMethod(screen.get(), "findNext");
    EXPECT_TRUE(test::waitUntil([&] { return row(111) && marks(row(111)) > 0; }, 5000));
    settle();
    EXPECT_EQ(bar->property("label").toString(), "3 of 3");
    ASSERT_TRUE(row(111));
    current = nullptr;
    marks(row(111), &current);
    ASSERT_TRUE(current);
    const qreal y111 = current->mapToItem(list, QPointF(0, 0)).y();
    EXPECT_GE(y111 + current->height(), 0);
    EXPECT_LE(y111, list->height());

    // The marks are drawn: the current match's colour is on screen.
    const QImage shot = window.grabWindow();
    const QDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QDir().mkpath(out.path());
    shot.save(out.filePath(QStringLiteral("find-in-conversation.png")));
    bool orange = false;
    for (int y = 0; y < shot.height() && !orange; ++y)
        for (int x = 0; x < shot.width() && !orange; ++x)
            orange = shot.pixelColor(x, y) == QColor(0xFF, 0x9F, 0x0A);
    EXPECT_TRUE(orange);

    // Escape closes the bar: no marks anywhere.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    settle();
    EXPECT_FALSE(bar->property("opened").toBool());
    EXPECT_EQ(marks(list), 0);

    // Read from message 100 on, a new search starts at the first match
    // below the top of the view, not at the conversation's first.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 100), Q_ARG(int, 1 /* Beginning */));
    settle();
    QMetaObject::invokeMethod(screen.get(), "openFind");
    field->setProperty("text", "zebra");
    settle();
    EXPECT_EQ(bar->property("label").toString(), "3 of 3");
}

}  // namespace
