// The conversation screen's list with a real controller streaming from the
// demo service: the question stays put while its answer grows, nothing moves
// when the answer ends, the list never reloads during a stream, a switch
// positions the list before showing it, an answer written out of sight is
// shown less often, and archived rows are marked. And the screen by keyboard
// alone: from message to message, into a message's controls and its menu,
// Tab never typed into the message field, and back there after an edit.
#include "UiRegistration.h"
#include "conversation/GenerationTask.h"
#include "platform/Platform.h"
#include "support/DemoControllerEnvironment.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace quorvel;

namespace {

class MessageListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        env = std::make_unique<test::DemoControllerEnvironment>(demo::DemoService::Options{0, {}, 3});
        ASSERT_TRUE(env->start());
        Platform::installPreferences(std::make_shared<JsonPreferenceStore>(env->dir.filePath("shared.json")));
        registerCoreSingletons();
        vm = env->makeController();

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvel\nChatListView {}",
                          QUrl(QStringLiteral("qrc:/test/List.qml")));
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
        list = screen->findChild<QQuickItem*>(QStringLiteral("messageList"));
        ASSERT_TRUE(list);
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&window, key, modifiers);
        settle(150);
    }

    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&window, *c);
    }

    QQuickItem* focused() const { return window.activeFocusItem(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
    int keyIndex() const { return list->property("keyIndex").toInt(); }

    static bool isWithin(const QQuickItem* item, const QQuickItem* ancestor)
    {
        for (; item; item = item->parentItem()) {
            if (item == ancestor)
                return true;
        }
        return false;
    }

    // Wholly on screen, give or take a pixel.
    bool wholeInView(QQuickItem* item) const
    {
        return item && screenY(item) >= -1 && screenY(item) + item->height() <= list->height() + 1;
    }

    // Twenty exchanges, then a question whose answer holds a code block, then
    // a last exchange: more than a screenful.
    Chat conversationWithCode() const
    {
        Chat chat;
        chat.title = QStringLiteral("Keys");
        chat.titleState = Chat::TitleState::manual;
        chat.serviceId = vm->currentServiceId();
        const auto add = [&](MessageRole role, const QString& content) {
            Message m;
            m.role = role;
            m.content = content;
            chat.messages.append(m);
        };
        for (int i = 0; i < 20; ++i) {
            add(MessageRole::user, QStringLiteral("Question %1?").arg(i));
            add(MessageRole::assistant, QStringLiteral("An answer that wraps over a line or two, number %1.").arg(i));
        }
        add(MessageRole::user, QStringLiteral("Some code?"));
        add(MessageRole::assistant, QStringLiteral("Here:\n\n```python\nprint(1)\n```\n"));
        add(MessageRole::user, QStringLiteral("Thanks!"));
        add(MessageRole::assistant, QStringLiteral("You're welcome."));
        return chat;
    }

    void showConversationWithCode()
    {
        vm->selectChat(conversationWithCode());
        ASSERT_TRUE(test::waitUntil([&] { return list->opacity() == 1.0; }, 5000));
        settle(300);
    }

    QQuickItem* row(int index) const
    {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }

    // Where a row's top is on screen, relative to the list's top.
    qreal screenY(QQuickItem* item) const { return item->mapToItem(list, QPointF(0, 0)).y(); }

    void settle(int ms = 600)
    {
        test::waitUntil([] { return false; }, ms);
    }

    std::unique_ptr<test::DemoControllerEnvironment> env;
    std::unique_ptr<ChatViewModel> vm;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> screen;
    QQuickItem* list = nullptr;
};

}  // namespace

TEST_F(MessageListTest, TheQuestionStaysAtTheTopWhileItsAnswerGrowsAndWhenItEnds)
{
    // A first exchange, so the second question starts below the top.
    vm->sendMessage("hello");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
    settle();

    QObject* model = list->property("model").value<QObject*>();
    QSignalSpy resets(model, SIGNAL(modelReset()));
    vm->sendMessage("#long 12 tell me more");
    ASSERT_TRUE(test::waitUntil([&] { return row(3) != nullptr && row(3)->height() > 40; }, 30000));
    settle(400);
    QQuickItem* question = row(2);
    ASSERT_TRUE(question);
    QQuickItem* firstAnswer = row(1);
    EXPECT_NEAR(screenY(question), 0, 1.5);

    // While the answer streams the question does not move.
    qreal worst = 0;
    while (vm->isLoading()) {
        if (QQuickItem* q = row(2))
            worst = std::max(worst, std::abs(screenY(q)));
        test::waitUntil([] { return false; }, 30);
    }
    EXPECT_LT(worst, 1.5);
    // Nor when it ends, though the room kept below it goes.
    const qreal before = screenY(row(2));
    settle();
    EXPECT_NEAR(screenY(row(2)), before, 0.5);
    // The list was never reloaded, and the earlier rows kept their items.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(row(1), firstAnswer);
}

TEST_F(MessageListTest, SwitchingShowsTheOtherConversationAtItsEndAfterPositioning)
{
    vm->sendMessage("#long 8 first");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
    const QString first = vm->currentChatId();
    vm->createNewChat(std::nullopt, std::nullopt, false);
    settle();
    EXPECT_EQ(list->property("count").toInt(), 0);

    vm->selectChat(first);
    // Hidden until it is positioned, then faded in.
    EXPECT_LT(list->opacity(), 1.0);
    ASSERT_TRUE(test::waitUntil([&] { return list->opacity() == 1.0; }, 5000));
    EXPECT_TRUE(list->property("isAtBottom").toBool());
    EXPECT_LE(list->property("distanceFromEnd").toReal(), 1.0);

    // Scrolled well away from the end, the jump button shows.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    settle(300);
    QQuickItem* jump = screen->findChild<QQuickItem*>(QStringLiteral("jumpToBottomButton"));
    ASSERT_TRUE(jump);
    EXPECT_FALSE(list->property("isAtBottom").toBool());
    EXPECT_TRUE(jump->isVisible());
    EXPECT_FALSE(vm->isAtBottom());
}

TEST_F(MessageListTest, AResizeKeepsTheEndOrTheTopMessageInView)
{
    vm->sendMessage("hello");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
    vm->sendMessage("#long 6 more");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
    QMetaObject::invokeMethod(list, "scrollToBottom");
    settle();
    QQuickItem* jump = screen->findChild<QQuickItem*>(QStringLiteral("jumpToBottomButton"));
    ASSERT_TRUE(jump);
    auto resize = [&](qreal width, qreal height) {
        window.resize(int(width), int(height));
        screen->setSize(QSizeF(width, height));
        settle(800);
    };
    // At the end: the end stays in view, from phone width to desktop width and back.
    for (const QSizeF size : {QSizeF(1100, 700), QSizeF(390, 700), QSizeF(390, 500)}) {
        resize(size.width(), size.height());
        EXPECT_LE(list->property("distanceFromEnd").toReal(), 1.0) << size.width();
        EXPECT_TRUE(list->property("isAtBottom").toBool()) << size.width();
        EXPECT_FALSE(jump->isVisible()) << size.width();
    }
    // Scrolled to the second question: it stays at the top.
    resize(390, 700);
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 2), Q_ARG(int, 0 /* ListView.Beginning */));
    settle(300);
    ASSERT_TRUE(row(2));
    ASSERT_NEAR(screenY(row(2)), 0, 1.5);
    for (const QSizeF size : {QSizeF(1100, 700), QSizeF(390, 700)}) {
        resize(size.width(), size.height());
        ASSERT_TRUE(row(2));
        EXPECT_NEAR(screenY(row(2)), 0, 1.5) << size.width();
    }
}

TEST_F(MessageListTest, AConversationThatFitsIsAtItsBottomAfterAResize)
{
    vm->sendMessage("hello");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
    settle();
    window.resize(1100, 900);
    screen->setSize(QSizeF(1100, 900));
    settle(800);
    QQuickItem* jump = screen->findChild<QQuickItem*>(QStringLiteral("jumpToBottomButton"));
    ASSERT_TRUE(jump);
    EXPECT_TRUE(list->property("isAtBottom").toBool());
    EXPECT_FALSE(jump->isVisible());
}

TEST_F(MessageListTest, ALongConversationIsShownAtItsEndMakingOnlyTheRowsNearIt)
{
    Chat chat;
    chat.title = QStringLiteral("Long");
    chat.titleState = Chat::TitleState::manual;
    chat.serviceId = vm->currentServiceId();
    for (int i = 0; i < 100; ++i) {
        Message m;
        m.role = i % 2 == 0 ? MessageRole::user : MessageRole::assistant;
        m.content = i % 2 == 0 ? QStringLiteral("Question %1?").arg(i)
                    : i % 4 == 1 ? QStringLiteral("A table:\n\n| a | b |\n|---|---|\n| %1 | 2 |\n").arg(i)
                                 : QStringLiteral("An answer with **bold** words that wraps over a line or two, %1.").arg(i);
        chat.messages.append(m);
    }
    settle(200);
    // Rows are the children the list's content item gains.
    QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    int made = 0;
    qsizetype children = content->childItems().size();
    // Counting stops with this test: the rows go later, with the screen.
    QObject counting;
    QObject::connect(content, &QQuickItem::childrenChanged, &counting, [&] {
        made += int(std::max<qsizetype>(0, content->childItems().size() - children));
        children = content->childItems().size();
    });

    vm->selectChat(chat);
    ASSERT_TRUE(test::waitUntil([&] { return list->opacity() == 1.0; }, 5000));
    EXPECT_LE(list->property("distanceFromEnd").toReal(), 1.0);
    ASSERT_TRUE(row(99));
    EXPECT_NEAR(screenY(row(99)) + row(99)->height(), list->height(), 1.5);
    // A view and its buffers hold a few dozen rows of these; a row that
    // changed height after it was placed used to set off making and dropping
    // rows by the thousand.
    EXPECT_LT(made, 80);
}

TEST_F(MessageListTest, AnAnswerWrittenOutOfSightIsShownLessOftenUntilItsEndComesBack)
{
    // Refreshes of the conversation on screen over `ms`.
    const auto refreshesIn = [&](int ms) {
        QSignalSpy spy(vm.get(), &ChatViewModel::currentChatChanged);
        test::waitUntil([] { return false; }, ms);
        return int(spy.count());
    };
    vm->sendMessage("#long 80 tell me everything");
    // The question stays at the top; the answer soon runs past the bottom.
    ASSERT_TRUE(test::waitUntil([&] { return !vm->answerEndInView(); }, 30000));
    ASSERT_TRUE(vm->isLoading());
    EXPECT_LE(refreshesIn(1000), 1000 / (GenerationTask::kOutOfViewIntervalMs - 50) + 1);

    // Jumping to the end brings it back: the usual pace at once, and the
    // list follows the end from there.
    QMetaObject::invokeMethod(list, "scrollToBottom");
    ASSERT_TRUE(test::waitUntil([&] { return vm->answerEndInView(); }, 2000));
    EXPECT_GE(refreshesIn(1000), 6);
    EXPECT_TRUE(list->property("followsEnd").toBool()) << "the view let the end run away";
    EXPECT_TRUE(vm->answerEndInView());
    ASSERT_TRUE(vm->isLoading());

    // Out of sight again, then the answer ends: the next one starts in view.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->answerEndInView(); }, 2000));
    vm->cancelGeneration();
    EXPECT_TRUE(test::waitUntil([&] { return vm->answerEndInView(); }, 2000));
}

TEST_F(MessageListTest, MessagesOutsideThePromptWindowAreArchived)
{
    // The screen reads the shared settings, as the app's screen does.
    SettingsManager::shared().setMaxMessages(2);
    vm->sendMessage("one");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
    vm->sendMessage("two");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
    settle();
    EXPECT_EQ(list->property("archivedStart").toInt(), 2);
    for (int i = 0; i < 4; ++i) {
        QQuickItem* r = row(i);
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->property("isArchived").toBool(), i < 2) << i;
        EXPECT_EQ(r->property("showsSeparator").toBool(), i == 2) << i;
    }
    SettingsManager::shared().setMaxMessages(75);
}

TEST_F(MessageListTest, AFailedAnswersRowTellsAScreenReaderWhatWentWrong)
{
    vm->sendMessage("#fail 500 hello");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 30000));
    settle(300);
    QQuickItem* answer = row(1);
    ASSERT_TRUE(answer);
    const QString sentence = answer->property("streamError").toString();
    ASSERT_FALSE(sentence.isEmpty());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(answer);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Description), sentence);
}

TEST_F(MessageListTest, TheArrowsWalkTheMessagesAndTabGoesThroughTheKeyboardMessagesControls)
{
    ASSERT_NO_FATAL_FAILURE(showConversationWithCode());
    const int last = list->property("count").toInt() - 1;
    ASSERT_EQ(last, 43);
    QQuickItem* input = screen->findChild<QQuickItem*>(QStringLiteral("composerInput"));
    ASSERT_TRUE(input);

    // The keyboard arrives at the message in view, ringed.
    list->forceActiveFocus(Qt::TabFocusReason);
    settle(150);
    EXPECT_EQ(keyIndex(), last);
    auto ringShown = [&](int index) {
        QQuickItem* r = row(index);
        QQuickItem* ring = r ? r->findChild<QQuickItem*>(QStringLiteral("keyboardRing")) : nullptr;
        return ring && ring->isVisible();
    };
    EXPECT_TRUE(ringShown(last));

    // Up twice: the answer holding the code, in view and ringed.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(keyIndex(), last - 2);
    EXPECT_TRUE(wholeInView(row(last - 2)));
    EXPECT_TRUE(ringShown(last - 2));
    EXPECT_FALSE(ringShown(last));

    // Tab goes through that message's controls in reading order, then on
    // to the message field; Shift+Tab from there comes back to the list.
    QQuickItem* codeAnswer = row(last - 2);
    for (const char* name : {"wrapButton", "copyCodeButton", "copyButton"}) {
        press(Qt::Key_Tab);
        EXPECT_EQ(focusedName(), name);
        EXPECT_TRUE(isWithin(focused(), codeAnswer)) << name;
    }
    EXPECT_FALSE(ringShown(last - 2)) << "the control has the ring now";
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), input) << focusedName().toStdString() << " " << focused()->metaObject()->className();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), list);
    press(Qt::Key_Tab);
    EXPECT_TRUE(focused() && isWithin(focused(), row(keyIndex()))) << focusedName().toStdString();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), list);

    // Home and End: the first and the last message.
    press(Qt::Key_Home);
    EXPECT_EQ(keyIndex(), 0);
    ASSERT_TRUE(row(0));
    EXPECT_NEAR(screenY(row(0)), 0, 1.5);
    press(Qt::Key_Down);
    EXPECT_EQ(keyIndex(), 1);
    EXPECT_TRUE(wholeInView(row(1)));
    press(Qt::Key_End);
    settle(400);
    EXPECT_EQ(keyIndex(), last);
    EXPECT_LE(list->property("distanceFromEnd").toReal(), 1.0);
}

TEST_F(MessageListTest, TheMenuKeyAndShiftF10OpenTheKeyboardMessagesMenu)
{
    ASSERT_NO_FATAL_FAILURE(showConversationWithCode());
    list->forceActiveFocus(Qt::TabFocusReason);
    settle(150);
    const struct {
        int upPresses;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* menu;
    } cases[] = {
        {1, Qt::Key_Menu, Qt::NoModifier, "userMenu"},
        {2, Qt::Key_F10, Qt::ShiftModifier, "answerMenu"},
        {21, Qt::Key_Menu, Qt::NoModifier, "userMenu"},
    };
    for (const auto& c : cases) {
        press(Qt::Key_End);
        for (int i = 0; i < c.upPresses; ++i)
            press(Qt::Key_Up);
        QQuickItem* r = row(keyIndex());
        ASSERT_TRUE(r) << c.menu;
        QObject* menu = r->findChild<QObject*>(QString::fromLatin1(c.menu));
        ASSERT_TRUE(menu) << c.menu;
        press(c.key, c.modifiers);
        EXPECT_TRUE(menu->property("opened").toBool()) << c.menu << " " << c.upPresses;
        press(Qt::Key_Escape);
        settle(300);
        EXPECT_FALSE(menu->property("opened").toBool()) << c.menu;
        EXPECT_EQ(focused(), list) << c.upPresses;
    }
}

TEST_F(MessageListTest, TabInTheMessageFieldMovesOnAndTypesNothingWhileAPastedTabStays)
{
    QQuickItem* input = screen->findChild<QQuickItem*>(QStringLiteral("composerInput"));
    ASSERT_TRUE(input);
    input->forceActiveFocus();
    type("ab");
    press(Qt::Key_Tab);
    EXPECT_NE(focused(), input);
    EXPECT_EQ(input->property("text").toString(), "ab");

    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), input);
    QGuiApplication::clipboard()->setText(QStringLiteral("\tc"));
    QMetaObject::invokeMethod(input, "paste");
    EXPECT_EQ(input->property("text").toString(), "ab\tc");
}

TEST_F(MessageListTest, AfterEditingTheLastMessageTheKeyboardIsBackInTheMessageField)
{
    vm->sendMessage("hello");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
    settle();
    QQuickItem* input = screen->findChild<QQuickItem*>(QStringLiteral("composerInput"));
    ASSERT_TRUE(input);
    // Escape leaves the message as it was; Return sends the edit.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
        input->forceActiveFocus();
        press(Qt::Key_Up);
        ASSERT_EQ(focusedName(), "editField") << key;
        type("!");
        press(key);
        EXPECT_TRUE(test::waitUntil([&] { return input->hasActiveFocus(); }, 2000)) << focusedName().toStdString();
        type("x");
        EXPECT_EQ(input->property("text").toString(), "x") << key;
        input->setProperty("text", QString());
    }
    EXPECT_EQ(vm->messages().first().content, "hello!");
    vm->cancelGeneration();
}
