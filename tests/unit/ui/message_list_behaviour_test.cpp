// The conversation screen's list with a real controller streaming from the
// demo service: the question stays put while its answer grows, nothing moves
// when the answer ends, the list never reloads during a stream, a switch
// positions the list before showing it, an answer written out of sight is
// shown less often, and archived rows are marked. And the screen by keyboard
// alone: from message to message, into a message's controls and its menu,
// Tab never typed into the message field, and back there after an edit.
// And versions: the switcher under a message, by mouse and by Alt+arrows,
// locked while an answer arrives into one, and deleting one asked first.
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

// Runs a real ChatViewModel on the demo service behind a ChatListView in a 390x700 window. Its
// helpers press keys, click centres and read rows through the list's itemAtIndex, and many of them
// pause afterwards for animations and queued handlers to finish.
class MessageListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any QML is loaded, since a Quick Controls style must be chosen before the
        // first control is created.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        env = std::make_unique<test::DemoControllerEnvironment>(demo::DemoService::Options{0, {}, 3});
        ASSERT_TRUE(env->start());
        // The preference store is a file in the environment's directory. It is installed before
        // the singletons are registered and before the controller is made.
        Platform::installPreferences(std::make_shared<JsonPreferenceStore>(env->dir.filePath("shared.json")));
        registerCoreSingletons();
        vm = env->makeController();

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The view model is passed as an initial property, so it is already set when the component
        // completes and no binding ever sees it null.
        component.setData("import QtQuick\nimport Quorvel\nChatListView {}",
                          QUrl(QStringLiteral("qrc:/test/List.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The screen item is parented to the window only visually, so the unique_ptr owns it.
        // Members are destroyed in reverse order: screen first, then window, engine, view model
        // and environment, so QML never outlives the controller it reads.
        screen.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"viewModel", QVariant::fromValue(vm.get())}})));
        ASSERT_TRUE(screen);
        window.resize(390, 700);
        screen->setParentItem(window.contentItem());
        screen->setSize(QSizeF(390, 700));
        window.show();
        window.requestActivate();
        // Key clicks and mouse clicks are only delivered reliably to a window that is exposed, so
        // setup waits for that.
        ASSERT_TRUE(test::waitUntil([&] { return window.isExposed(); }));
        list = screen->findChild<QQuickItem*>(QStringLiteral("messageList"));
        ASSERT_TRUE(list);
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Every key is followed by 150 ms of settling, so focus moves, scrolls and menu openings
        // have happened before the next check.
        QTest::keyClick(&window, key, modifiers);
        settle(150);
    }

    void type(const char* text)
    {
        // Sends each character as a key click with no pause in between. Callers that need the
        // result settle afterwards.
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&window, *c);
    }

    QQuickItem* focused() const { return window.activeFocusItem(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
    // The list's keyboard position: the message that Up, Down, Home and End move between and that
    // the ring marks.
    int keyIndex() const { return list->property("keyIndex").toInt(); }

    static bool isWithin(const QQuickItem* item, const QQuickItem* ancestor)
    {
        // Walks up the visual parents, so an item counts as within itself and a null item is
        // within nothing.
        for (; item; item = item->parentItem()) {
            if (item == ancestor)
                return true;
        }
        return false;
    }

    // Wholly on screen, give or take a pixel.
    bool wholeInView(QQuickItem* item) const
    {
        // Allows one pixel of rounding at each edge. A null item is never in view.
        return item && screenY(item) >= -1 && screenY(item) + item->height() <= list->height() + 1;
    }

    // Twenty exchanges, then a question whose answer holds a code block, then
    // a last exchange: more than a screenful.
    Chat conversationWithCode() const
    {
        // 20 exchanges plus 2 more make 44 messages, indices 0 to 43. The answer holding the code
        // block sits at 41, two above the last.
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
        // Rows are only compared once the list has faded in, since a switch keeps the list hidden
        // until it is positioned.
        ASSERT_TRUE(test::waitUntil([&] { return list->opacity() == 1.0; }, 5000));
        settle(300);
    }

    // Which colour? answered three times (the second shown), each answer
    // followed by a path of its own but the last: 0, 1 or 2 messages below it.
    Chat conversationWithVersions() const
    {
        Chat chat;
        chat.id = jsoncoding::newLowercaseUuid();
        chat.title = QStringLiteral("Versions");
        chat.titleState = Chat::TitleState::manual;
        chat.serviceId = vm->currentServiceId();
        // Timestamps rise by one second per make call: red, then blue, then green. That is also
        // the order of the 1/3, 2/3 and 3/3 positions the tests expect.
        const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-600);
        int seconds = 0;
        const auto make = [&](MessageRole role, const QString& content, const QString& model = QString()) {
            Message m;
            m.role = role;
            m.content = content;
            m.timestamp = t0.addSecs(seconds++);
            if (!model.isEmpty())
                m.model = model;
            return m;
        };
        const QList<ModelType> models = vm->currentChatModels();
        // The first listed model, or "known" if none is listed. Red names a model that is not in
        // the list, so its switcher shows that raw id instead of a display name.
        const QString known = models.isEmpty() ? QStringLiteral("known") : models.first().id;
        const Message question = make(MessageRole::user, QStringLiteral("Which colour?"));
        Message red = make(MessageRole::assistant, QStringLiteral("Red."), QStringLiteral("retired-model-7"));
        Message whyRed = make(MessageRole::user, QStringLiteral("Why red?"));
        const Message blue = make(MessageRole::assistant, QStringLiteral("Blue."), known);
        const Message whyBlue = make(MessageRole::user, QStringLiteral("Why blue?"));
        const Message because = make(MessageRole::assistant, QStringLiteral("Because blue."), known);
        Message green = make(MessageRole::assistant, QStringLiteral("Green."), known);
        // Only the versions off the shown path get parents: red and green under the question, and
        // whyRed under red. The shown path is the order of chat.messages.
        red.parentId = question.id;
        whyRed.parentId = red.id;
        green.parentId = question.id;
        chat.messages = {question, blue, whyBlue, because};
        chat.otherVersions = {red, whyRed, green};
        return chat;
    }

    QQuickItem* find(QQuickItem* within, const char* name) const
    {
        // A null parent gives null, so chained lookups end in a failed assertion rather than a
        // crash.
        return within ? within->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }

    QString contentAt(int index) const
    {
        const QList<Message> messages = vm->messages();
        // An index past the end gives an empty string. That is how "nothing follows" is checked.
        return index < messages.size() ? messages[index].content : QString();
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        // Clicks at the item's centre, mapped into scene coordinates because QTest clicks in
        // window coordinates.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        settle(150);
    }

    // A conversation of one question and its answer, written a minute ago,
    // opened and shown.
    bool showExchange(const QString& questionText, const QString& answerText)
    {
        Chat chat;
        chat.id = jsoncoding::newLowercaseUuid();
        chat.title = QStringLiteral("Exchange");
        chat.titleState = Chat::TitleState::manual;
        chat.serviceId = vm->currentServiceId();
        Message question;
        question.role = MessageRole::user;
        question.content = questionText;
        question.timestamp = QDateTime::currentDateTimeUtc().addSecs(-60);
        Message answer;
        answer.role = MessageRole::assistant;
        answer.content = answerText;
        answer.timestamp = question.timestamp.addSecs(1);
        chat.messages = {question, answer};
        vm->selectChat(chat);
        // True once the list has faded in and the answer's row has a delegate.
        return test::waitUntil([&] { return list->opacity() == 1.0 && row(1); }, 5000);
    }

    QQuickItem* row(int index) const
    {
        QQuickItem* item = nullptr;
        // Calls the list's itemAtIndex. The result is null for a row that currently has no
        // delegate.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }

    // Where a row's top is on screen, relative to the list's top.
    qreal screenY(QQuickItem* item) const { return item->mapToItem(list, QPointF(0, 0)).y(); }

    void settle(int ms = 600)
    {
        // The predicate is never true, so this runs the event loop for the full ms.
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
    // Counts every reset of the list's model during the streaming answer.
    QSignalSpy resets(model, SIGNAL(modelReset()));
    vm->sendMessage("#long 12 tell me more");
    // Rows are: 0 hello, 1 its answer, 2 the new question, 3 the answer being streamed. The wait
    // ends once that answer's row is taller than 40 px, when it is well under way.
    ASSERT_TRUE(test::waitUntil([&] { return row(3) != nullptr && row(3)->height() > 40; }, 30000));
    settle(400);
    QQuickItem* question = row(2);
    ASSERT_TRUE(question);
    QQuickItem* firstAnswer = row(1);
    EXPECT_NEAR(screenY(question), 0, 1.5);

    // While the answer streams the question does not move.
    qreal worst = 0;
    // Samples the question's offset from the top every 30 ms while the answer streams, keeping the
    // largest.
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
    // The same pointer means row 1's delegate was never destroyed and recreated.
    EXPECT_EQ(row(1), firstAnswer);
}

TEST_F(MessageListTest, SwitchingShowsTheOtherConversationAtItsEndAfterPositioning)
{
    vm->sendMessage("#long 8 first");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
    const QString first = vm->currentChatId();
    vm->createNewChat(std::nullopt, std::nullopt, false);
    settle();
    // A new, empty conversation has no rows.
    EXPECT_EQ(list->property("count").toInt(), 0);

    vm->selectChat(first);
    // Hidden until it is positioned, then faded in.
    EXPECT_LT(list->opacity(), 1.0);
    ASSERT_TRUE(test::waitUntil([&] { return list->opacity() == 1.0; }, 5000));
    // After the fade-in, the list is at its end to within a pixel.
    EXPECT_TRUE(list->property("isAtBottom").toBool());
    EXPECT_LE(list->property("distanceFromEnd").toReal(), 1.0);

    // Scrolled well away from the end, the jump button shows.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    settle(300);
    QQuickItem* jump = screen->findChild<QQuickItem*>(QStringLiteral("jumpToBottomButton"));
    ASSERT_TRUE(jump);
    EXPECT_FALSE(list->property("isAtBottom").toBool());
    EXPECT_TRUE(jump->isVisible());
    // The controller's isAtBottom follows the list's own state.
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
    // The screen is sized by hand rather than anchored, so every resize sets both the window and
    // the screen, then waits 800 ms for relayout.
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
    // Index 2 is the second question. The 0 positions it at the top of the view.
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
    // One exchange fits inside 1100x900, so the list counts as at its bottom and the jump button
    // stays hidden.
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
        // Even indices are questions. Odd ones alternate: indices 1, 5, 9 and so on hold a table,
        // the rest hold wrapping text, so rows differ in height.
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
    // The number of children before the switch. Only growth from here on counts as rows made.
    qsizetype children = content->childItems().size();
    // Counting stops with this test: the rows go later, with the screen.
    QObject counting;
    QObject::connect(content, &QQuickItem::childrenChanged, &counting, [&] {
        // Adds only net growth and then moves the baseline, so a row dropped and another made
        // between two signals counts as one made.
        made += int(std::max<qsizetype>(0, content->childItems().size() - children));
        children = content->childItems().size();
    });

    vm->selectChat(chat);
    ASSERT_TRUE(test::waitUntil([&] { return list->opacity() == 1.0; }, 5000));
    EXPECT_LE(list->property("distanceFromEnd").toReal(), 1.0);
    ASSERT_TRUE(row(99));
    // The last row's bottom edge lines up with the list's bottom edge.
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
        // The number of currentChatChanged signals the controller emits in the window.
        QSignalSpy spy(vm.get(), &ChatViewModel::currentChatChanged);
        test::waitUntil([] { return false; }, ms);
        return int(spy.count());
    };
    vm->sendMessage("#long 80 tell me everything");
    // The question stays at the top; the answer soon runs past the bottom.
    ASSERT_TRUE(test::waitUntil([&] { return !vm->answerEndInView(); }, 30000));
    ASSERT_TRUE(vm->isLoading());
    // Integer division with 50 ms of slack per interval and one extra. For example, an interval of
    // 250 ms would allow 1000 / 200 + 1 = 6.
    EXPECT_LE(refreshesIn(1000), 1000 / (GenerationTask::kOutOfViewIntervalMs - 50) + 1);

    // Jumping to the end brings it back: the usual pace at once, and the
    // list follows the end from there.
    QMetaObject::invokeMethod(list, "scrollToBottom");
    ASSERT_TRUE(test::waitUntil([&] { return vm->answerEndInView(); }, 2000));
    EXPECT_GE(refreshesIn(1000), 6);
    // Once at the end, the list keeps following it as the answer grows.
    EXPECT_TRUE(list->property("followsEnd").toBool()) << "the view let the end run away";
    EXPECT_TRUE(vm->answerEndInView());
    ASSERT_TRUE(vm->isLoading());

    // Out of sight again, then the answer ends: the next one starts in view.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->answerEndInView(); }, 2000));
    vm->cancelGeneration();
    // Cancelling ends the answer while it is out of sight, yet answerEndInView becomes true again,
    // so the next answer starts at the normal pace.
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
    // Resets the shared setting, which outlives the test, so later tests don't start with a limit
    // of 2.
    SettingsManager::shared().setMaxMessages(75);
}

TEST_F(MessageListTest, AFailedAnswersRowTellsAScreenReaderWhatWentWrong)
{
    vm->sendMessage("#fail 500 hello");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 30000));
    settle(300);
    QQuickItem* answer = row(1);
    ASSERT_TRUE(answer);
    // Row 1 is the failed answer. Its error sentence is what the row's accessible description must
    // carry.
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
    // 44 messages, as built by conversationWithCode.
    ASSERT_EQ(last, 43);
    QQuickItem* input = screen->findChild<QQuickItem*>(QStringLiteral("composerInput"));
    ASSERT_TRUE(input);

    // The keyboard arrives at the message in view, ringed.
    list->forceActiveFocus(Qt::TabFocusReason);
    settle(150);
    // Tab focus puts the keyboard on the last message, the one in view.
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
    // The code answer's controls in reading order: wrap and copy on the code block, then copy and
    // regenerate on the message.
    for (const char* name : {"wrapButton", "copyCodeButton", "copyButton", "regenerateButton"}) {
        press(Qt::Key_Tab);
        EXPECT_EQ(focusedName(), name);
        EXPECT_TRUE(isWithin(focused(), codeAnswer)) << name;
    }
    EXPECT_FALSE(ringShown(last - 2)) << "the control has the ring now";
    press(Qt::Key_Tab);
    // After the last control, Tab leaves the list for the composer.
    EXPECT_EQ(focused(), input) << focusedName().toStdString() << " " << focused()->metaObject()->className();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), list);
    press(Qt::Key_Tab);
    // Tab from the list enters the controls of the message at keyIndex.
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
    // Extra settling for the scroll to the end to finish before distanceFromEnd is read.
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
        // End first in each case, so every count of Up presses starts from the last message.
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
        // Closing the menu gives focus back to the list, not to the menu's button or the composer.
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
    // Tab moves focus on without inserting a tab character.
    EXPECT_EQ(input->property("text").toString(), "ab");

    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), input);
    QGuiApplication::clipboard()->setText(QStringLiteral("\tc"));
    QMetaObject::invokeMethod(input, "paste");
    // A tab that arrives by pasting is kept in the text.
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
        // Return sends the edit, which starts a new answer, so each pass waits for the previous
        // one to end.
        ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
        input->forceActiveFocus();
        // Up in the empty composer opens the last user message for editing.
        press(Qt::Key_Up);
        ASSERT_EQ(focusedName(), "editField") << key;
        type("!");
        press(key);
        EXPECT_TRUE(test::waitUntil([&] { return input->hasActiveFocus(); }, 2000)) << focusedName().toStdString();
        type("x");
        EXPECT_EQ(input->property("text").toString(), "x") << key;
        // Clears the composer so the next pass starts from an empty field, which Up needs.
        input->setProperty("text", QString());
    }
    // Only the Return pass changed the message; the Escape pass left it as it was.
    EXPECT_EQ(vm->messages().first().content, "hello!");
    // Stops the answer that the sent edit started.
    vm->cancelGeneration();
}

TEST_F(MessageListTest, TheSwitcherShowsEachVersionWithThePathBelowItByMouseAndByAltArrows)
{
    const Chat chat = conversationWithVersions();
    vm->selectChat(chat);
    ASSERT_TRUE(test::waitUntil([&] { return list->opacity() == 1.0; }, 5000));
    settle(300);
    QObject* model = list->property("model").value<QObject*>();
    QSignalSpy resets(model, SIGNAL(modelReset()));
    // Records every row range the model reports as changed, to check that none starts at row 0.
    QSignalSpy changes(model, SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>)));
    QQuickItem* question = row(0);

    // Only the answer has versions; the rows below it have none.
    EXPECT_FALSE(find(row(0), "versionSwitcher"));
    EXPECT_FALSE(find(row(2), "versionSwitcher"));
    QQuickItem* switcher = find(row(1), "versionSwitcher");
    ASSERT_TRUE(switcher);
    const QList<ModelType> models = vm->currentChatModels();
    struct Shown {
        int number;
        const char* answer;
        const char* below;  // "" when nothing follows
        QString modelLine;
    };
    const QString knownName = models.isEmpty() ? QStringLiteral("known") : models.first().displayName;
    const auto expectShown = [&](const Shown& s) {
        SCOPED_TRACE(s.answer);
        QQuickItem* sw = find(row(1), "versionSwitcher");
        ASSERT_TRUE(sw);
        EXPECT_EQ(find(sw, "versionPosition")->property("text").toString(), QStringLiteral("%1/3").arg(s.number));
        QAccessibleInterface* position = QAccessible::queryAccessibleInterface(find(sw, "versionPosition"));
        ASSERT_TRUE(position);
        EXPECT_EQ(position->text(QAccessible::Name), QStringLiteral("Version %1 of 3").arg(s.number));
        // Previous is enabled except at version 1, and next is enabled except at the last version.
        EXPECT_EQ(find(sw, "previousVersionButton")->isEnabled(), s.number > 1);
        EXPECT_EQ(find(sw, "nextVersionButton")->isEnabled(), s.number < 3);
        EXPECT_EQ(find(sw, "versionModel")->property("text").toString(), s.modelLine);
        EXPECT_EQ(contentAt(1), QString::fromUtf8(s.answer));
        EXPECT_EQ(contentAt(2), QString::fromUtf8(s.below));
        // The row above the switch point is never touched.
        EXPECT_EQ(row(0), question);
        for (const QList<QVariant>& change : changes)
            EXPECT_GT(change.at(0).value<QModelIndex>().row(), 0);
    };
    ASSERT_NO_FATAL_FAILURE(expectShown({2, "Blue.", "Why blue?", knownName}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find(switcher, "previousVersionButton"))->text(QAccessible::Name),
              "Previous Version");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find(switcher, "nextVersionButton"))->text(QAccessible::Name),
              "Next Version");

    // By mouse: the first answer, with the model's id (no longer listed) and its own path.
    click(find(switcher, "previousVersionButton"));
    ASSERT_NO_FATAL_FAILURE(expectShown({1, "Red.", "Why red?", QStringLiteral("retired-model-7")}));

    // By keyboard, on the message: Alt+Right twice, to the end, then past it.
    list->forceActiveFocus(Qt::TabFocusReason);
    settle(150);
    press(Qt::Key_Home);
    press(Qt::Key_Down);
    ASSERT_EQ(keyIndex(), 1);
    press(Qt::Key_Right, Qt::AltModifier);
    ASSERT_NO_FATAL_FAILURE(expectShown({2, "Blue.", "Why blue?", knownName}));
    press(Qt::Key_Right, Qt::AltModifier);
    ASSERT_NO_FATAL_FAILURE(expectShown({3, "Green.", "", knownName}));
    press(Qt::Key_Right, Qt::AltModifier);
    // A third Alt+Right past the last version changes nothing, and focus stays on the list.
    ASSERT_NO_FATAL_FAILURE(expectShown({3, "Green.", "", knownName}));
    EXPECT_EQ(keyIndex(), 1);
    EXPECT_EQ(focused(), list);
    press(Qt::Key_Left, Qt::AltModifier);
    press(Qt::Key_Left, Qt::AltModifier);
    ASSERT_NO_FATAL_FAILURE(expectShown({1, "Red.", "Why red?", QStringLiteral("retired-model-7")}));
    EXPECT_EQ(resets.count(), 0);
    // Every text is still there.
    const std::optional<Chat>& now = vm->currentChat();
    ASSERT_TRUE(now);
    // The four messages on the shown path plus the three kept as other versions.
    EXPECT_EQ(now->messages.size() + now->otherVersions.size(), 7);
}

TEST_F(MessageListTest, DeletingAVersionAsksFirstNamingHowManyMessagesGoThenShowsItsNeighbour)
{
    const struct {
        int step;  // from the second answer to the one deleted
        bool confirm;
        const char* line;
        const char* shownAfter;
        int messagesLeft;
    } cases[] = {
        {-1, false, "This version and the message that follows it will be deleted.", "Red.", 7},
        {-1, true, "This version and the message that follows it will be deleted.", "Blue.", 5},
        {0, true, "This version and the 2 messages that follow it will be deleted.", "Green.", 4},
        {1, true, "This version will be deleted.", "Blue.", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from a freshly built conversation with a new id, so deletions from
        // earlier cases don't carry over.
        Chat chat = conversationWithVersions();
        vm->selectChat(chat);
        ASSERT_TRUE(test::waitUntil([&] { return list->opacity() == 1.0 && row(1); }, 5000));
        settle(300);
        if (c.step != 0)
            click(find(find(row(1), "versionSwitcher"), c.step < 0 ? "previousVersionButton" : "nextVersionButton"));
        QQuickItem* message = find(row(1), "messageView");
        ASSERT_TRUE(message);
        QObject* menu = message->findChild<QObject*>(QStringLiteral("answerMenu"));
        ASSERT_TRUE(menu);
        QObject* item = menu->findChild<QObject*>(QStringLiteral("deleteVersionItem"));
        ASSERT_TRUE(item);
        QMetaObject::invokeMethod(message, "openContextMenu", Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()));
        settle(300);
        EXPECT_TRUE(item->property("visible").toBool());
        EXPECT_TRUE(item->property("enabled").toBool());
        // Fires the menu item's triggered signal directly, then closes the menu so the alert can
        // open.
        QMetaObject::invokeMethod(item, "triggered");
        QMetaObject::invokeMethod(menu, "dismiss");
        settle(300);
        QObject* alert = message->findChild<QObject*>(QStringLiteral("deleteVersionAlert"));
        ASSERT_TRUE(alert);
        ASSERT_TRUE(alert->property("opened").toBool());
        EXPECT_EQ(alert->property("message").toString(), QString::fromUtf8(c.line));
        // The alert's answer takes the choice directly: true deletes, false keeps.
        QMetaObject::invokeMethod(alert, "answer", Q_ARG(QVariant, c.confirm));
        settle(300);
        EXPECT_EQ(contentAt(1), QString::fromUtf8(c.shownAfter));
        const std::optional<Chat>& now = vm->currentChat();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->messages.size() + now->otherVersions.size(), c.messagesLeft);
    }
    // A message without other versions offers no deletion.
    QQuickItem* message = find(row(0), "messageView");
    QObject* menu = message->findChild<QObject*>(QStringLiteral("userMenu"));
    QObject* item = menu->findChild<QObject*>(QStringLiteral("deleteVersionItem"));
    ASSERT_TRUE(item);
    QMetaObject::invokeMethod(message, "openContextMenu", Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()));
    settle(300);
    ASSERT_TRUE(menu->property("opened").toBool());
    EXPECT_FALSE(item->property("visible").toBool());
}

TEST_F(MessageListTest, TheVersionsOfAnAnswerStillArrivingStayAsTheyAreUntilItEnds)
{
    ASSERT_TRUE(showExchange(QStringLiteral("#fail stall"), QStringLiteral("The answer kept.")));

    // Regenerating the answer adds a second version. It stays arriving because the demo service
    // never finishes it, so the versions stay locked.
    vm->regenerateMessage(0);
    ASSERT_TRUE(test::waitUntil([&] { return find(row(1), "versionSwitcher") != nullptr; }, 5000));
    settle(300);
    QObject* model = list->property("model").value<QObject*>();
    const auto role = [&](const char* name) {
        const QHash<int, QByteArray> names = qobject_cast<QAbstractItemModel*>(model)->roleNames();
        const QModelIndex at = qobject_cast<QAbstractItemModel*>(model)->index(1, 0);
        return at.data(names.key(name));
    };
    EXPECT_EQ(role("versionNumber").toInt(), 2);
    EXPECT_EQ(role("versionCount").toInt(), 2);
    EXPECT_TRUE(role("versionsLocked").toBool());
    QQuickItem* switcher = find(row(1), "versionSwitcher");
    EXPECT_FALSE(find(switcher, "previousVersionButton")->isEnabled());
    QObject* answerMenu = row(1)->findChild<QObject*>(QStringLiteral("answerMenu"));
    ASSERT_TRUE(answerMenu);
    QObject* deleteItem = answerMenu->findChild<QObject*>(QStringLiteral("deleteVersionItem"));
    ASSERT_TRUE(deleteItem);
    EXPECT_FALSE(deleteItem->property("enabled").toBool());
    // Neither the keys nor the controller switch it.
    list->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_End);
    press(Qt::Key_Left, Qt::AltModifier);
    // Alt+Left is ignored while locked, so the kept answer is not shown.
    EXPECT_NE(contentAt(1), "The answer kept.");
    EXPECT_TRUE(vm->isLoading());

    vm->cancelGeneration();
    // Cancelling ends the arriving answer, and the lock lifts on the row's data.
    ASSERT_TRUE(test::waitUntil([&] { return !role("versionsLocked").toBool(); }, 5000));
    settle(150);
    switcher = find(row(1), "versionSwitcher");
    ASSERT_TRUE(switcher);
    EXPECT_TRUE(find(switcher, "previousVersionButton")->isEnabled());
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(contentAt(1), "The answer kept.");
}

TEST_F(MessageListTest, OnlyTheRowOfTheAnswerArrivingShowsItLoadingWhateverPathIsShown)
{
    ASSERT_TRUE(showExchange(QStringLiteral("first question"), QStringLiteral("The first answer.")));

    // An edit whose answer never ends, then the first question shown again.
    vm->editMessage(0, QStringLiteral("#fail stall"));
    const auto loading = [&](int index) {
        QQuickItem* view = find(row(index), "messageView");
        return view && view->property("isLoading").toBool();
    };
    ASSERT_TRUE(test::waitUntil([&] { return row(1) && loading(1); }, 5000));
    // Steps message 0 back one version, which shows the first question and its answer again.
    vm->showVersion(0, -1);
    settle(150);
    ASSERT_EQ(contentAt(1), "The first answer.");
    EXPECT_TRUE(vm->isLoading()) << "the conversation still has an answer arriving";
    EXPECT_FALSE(loading(1)) << "the answer shown is not the one arriving";
    vm->showVersion(0, 1);
    settle(150);
    // Stepping forward shows the arriving answer again, and its row shows it loading.
    EXPECT_TRUE(loading(1));
    vm->cancelGeneration();
    settle(150);
    EXPECT_FALSE(loading(1));
}
