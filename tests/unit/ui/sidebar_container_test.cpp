// The chat container on a real controller and the demo service, offscreen:
// the new-chat button and Ctrl+N with the language setting, the history
// beside the chat on a wide window with the generated title, the drawer of
// a narrow window closing when the window becomes active again, Escape
// closing one thing at a time before it stops an answer, and renames going
// through the controller. Pictures at phone and tablet widths in both looks
// are written to screenshots/ in the build folder for people to look at.
#include "UiRegistration.h"
#include "config/SettingsManager.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"
#include "support/DemoControllerEnvironment.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace {

class ChatContainerView : public ::testing::Test {
protected:
    // One engine for every case: the shared objects are reachable from one
    // engine only.
    static void SetUpTestSuite()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // The container names the shared settings; they must not touch the
        // user's own preference file.
        static QTemporaryDir dir;
        Platform::installPreferences(std::make_shared<JsonPreferenceStore>(dir.filePath("shared.json")));
        registerCoreSingletons();
        engine = new QQmlEngine;
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    static void TearDownTestSuite()
    {
        delete engine;
        engine = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(env.start());
        vm = env.makeController();
    }

    void TearDown() override
    {
        container.reset();
        window.reset();
        engine->collectGarbage();
    }

    void show(int width, int height, bool dark = false)
    {
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport Quorvel\nChatContainer {}",
                          QUrl(QStringLiteral("qrc:/test/Container.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        container.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"viewModel", QVariant::fromValue(vm.get())},
                                                   {"settings", QVariant::fromValue(env.settings.get())},
                                                   {"isDarkMode", dark}})));
        ASSERT_TRUE(container) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->setColor(dark ? Qt::black : Qt::white);
        window->resize(width, height);
        container->setParentItem(window->contentItem());
        container->setSize(QSizeF(width, height));
        window->show();
        window->requestActivate();
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed() && window->isActive(); }));
        container->forceActiveFocus();
    }

    // The visible item of that name, searched through the visual tree.
    QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const
    {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* it) -> QQuickItem* {
            if (!it->isVisible())
                return nullptr;
            if (it->objectName() == name)
                return it;
            for (QQuickItem* child : it->childItems())
                if (QQuickItem* found = find(child))
                    return found;
            return nullptr;
        };
        return find(from ? from : container.get());
    }

    QQuickItem* row(int index) const
    {
        auto* list = item(QStringLiteral("chatHistoryList"));
        if (!list)
            return nullptr;
        QQuickItem* found = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, index));
        return found;
    }

    QString text(const QString& name, QQuickItem* from) const
    {
        QQuickItem* found = item(name, from);
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }

    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    void click(const char* name) { click(item(QString::fromLatin1(name))); }

    // The question's bubble (at its message's trailing edge) and the
    // answer's text (at its leading one) end where the composer's panel
    // does: a message's content is 4 in from its sides.
    void expectMessagesLineUpWithTheComposer()
    {
        QQuickItem* panel = item(QStringLiteral("composerPanel"));
        QQuickItem* list = item(QStringLiteral("messageList"));
        ASSERT_TRUE(panel && list);
        QQuickItem* rowItem = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, rowItem), Q_ARG(int, 0));
        ASSERT_TRUE(rowItem);
        QQuickItem* message = item(QStringLiteral("messageView"), rowItem);
        ASSERT_TRUE(message);
        const qreal left = message->mapToScene(QPointF(4, 0)).x();
        const qreal right = message->mapToScene(QPointF(message->width() - 4, 0)).x();
        EXPECT_EQ(panel->mapToScene(QPointF(0, 0)).x(), left);
        EXPECT_EQ(panel->mapToScene(QPointF(panel->width(), 0)).x(), right);
    }

    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
    }

    bool sidebarOpen() const { return container->property("isSidebarOpen").toBool(); }

    // The sidebar (and the top bar's title) moved fully in or out.
    bool settle(bool open)
    {
        return test::waitUntil(
            [&] {
                QQuickItem* sidebar = item(QStringLiteral("chatSidebar"));
                QQuickItem* title = item(QStringLiteral("topBarTitle"));
                return (open ? sidebar && sidebar->mapToScene(QPointF(0, 0)).x() == 0 : !sidebar) && title &&
                       title->opacity() == (open ? 1 : 0);
            },
            5000);
    }

    // The row, once the list has made it.
    QQuickItem* madeRow(int index)
    {
        test::waitUntil([&] { return row(index) != nullptr; }, 5000);
        return row(index);
    }

    // A finished conversation with a generated title, made current.
    void converse(const QString& text)
    {
        vm->sendMessage(text);
        ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading() && vm->titleRequestsInFlight() == 0; }));
        ASSERT_NE(vm->currentChatTitle(), Chat::kPlaceholderTitle);
    }

    void save(const QString& name)
    {
        const QDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
        QDir().mkpath(out.path());
        // The messages' formulas and pictures arrive a little later.
        test::waitUntil([] { return false; }, 500);
        ASSERT_TRUE(window->grabWindow().save(out.filePath(name)));
    }

    static inline QQmlEngine* engine = nullptr;
    test::DemoControllerEnvironment env;
    std::unique_ptr<ChatViewModel> vm;
    std::unique_ptr<QQuickItem> container;
    std::unique_ptr<QQuickWindow> window;
};

// An earlier conversation of the controller's service.
Chat conversationWithMessages(const ChatViewModel& vm)
{
    Message question;
    question.content = QStringLiteral("Hello");
    Message answer;
    answer.role = MessageRole::assistant;
    answer.content = QStringLiteral("Hi there.");
    Chat chat = Chat::make(QStringLiteral("8264999999999_earlier"), QStringLiteral("Earlier"), {question, answer},
                           QDateTime::currentDateTimeUtc().addDays(-2), vm.currentModel());
    chat.serviceId = vm.currentServiceId();
    return chat;
}

}  // namespace

TEST_F(ChatContainerView, NewConversationOnlyFromOneWithMessagesInTheChosenLanguage)
{
    struct Case {
        const char* language;
        bool shortcut;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"System", false, std::nullopt},
        {"German", false, QStringLiteral("German")},
        {"French", true, QStringLiteral("French")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        container.reset();
        window.reset();
        vm = env.makeController();
        env.settings->setSelectedLanguage(QString::fromLatin1(c.language));
        show(390, 844);

        // The conversation is empty: no button, and nothing happens anyway.
        EXPECT_FALSE(item(QStringLiteral("newChatButton")));
        QMetaObject::invokeMethod(container.get(), "createNewChat");
        QTest::keySequence(window.get(), QKeySequence::New);
        EXPECT_EQ(vm->chats().size(), 1);

        vm->selectChat(conversationWithMessages(*vm));
        ASSERT_TRUE(item(QStringLiteral("newChatButton")));
        container->setProperty("messageText", QStringLiteral("a draft"));
        vm->setShouldFocusInput(false);
        QSignalSpy focusRequests(vm.get(), &ChatViewModel::shouldFocusInputChanged);
        if (c.shortcut)
            QTest::keySequence(window.get(), QKeySequence::New);
        else
            click("newChatButton");

        // The blank conversation at the top is reused, as it is by the
        // controller; a new one gets the language.
        ASSERT_TRUE(vm->currentChat());
        EXPECT_TRUE(vm->currentChat()->messages.isEmpty());
        EXPECT_GE(focusRequests.count(), 1);
        EXPECT_EQ(container->property("messageText").toString(), QString());
        EXPECT_FALSE(item(QStringLiteral("newChatButton")));

        vm->selectChat(vm->chats().last());
        vm->deleteChat(vm->chats().first().id);
        ASSERT_EQ(vm->chats().size(), 1);
        click("newChatButton");
        ASSERT_EQ(vm->chats().size(), 2);
        EXPECT_EQ(vm->currentChat()->language, c.expected);
    }
}

TEST_F(ChatContainerView, WideWindowShowsTheHistoryBesideTheChat)
{
    show(1200, 800);
    converse(QStringLiteral("Plan a weekend trip to the mountains"));

    // The column and the chat share the width; the title shows with the column.
    QQuickItem* sidebar = item(QStringLiteral("chatSidebar"));
    QQuickItem* chat = item(QStringLiteral("chatArea"));
    ASSERT_TRUE(sidebar && chat);
    EXPECT_TRUE(sidebarOpen());
    ASSERT_TRUE(settle(true));
    EXPECT_EQ(sidebar->width(), 300);
    EXPECT_EQ(chat->x(), 300);
    EXPECT_EQ(chat->width(), 900);
    EXPECT_EQ(text(QStringLiteral("sidebarHeader"), sidebar), QStringLiteral("Chat History"));
    expectMessagesLineUpWithTheComposer();

    // The selected row: the generated title and how long ago.
    QQuickItem* selected = madeRow(0);
    ASSERT_TRUE(selected);
    EXPECT_TRUE(selected->property("isSelected").toBool());
    EXPECT_EQ(text(QStringLiteral("chatTitle"), selected), vm->currentChatTitle());
    EXPECT_EQ(text(QStringLiteral("timeCaption"), selected), QStringLiteral("Just now"));

    // The menu button hides the column and the title; the chat takes the width.
    click("menuButton");
    EXPECT_FALSE(sidebarOpen());
    EXPECT_TRUE(settle(false));
    EXPECT_EQ(chat->x(), 0);
    EXPECT_EQ(chat->width(), 1200);
    expectMessagesLineUpWithTheComposer();

    // Coming back to the window leaves the column as the user left it.
    QQuickWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActive(); }, 5000));
    window->requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return window->isActive(); }, 5000));
    EXPECT_FALSE(sidebarOpen());
    click("menuButton");
    other.requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActive(); }, 5000));
    window->requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return window->isActive(); }, 5000));
    EXPECT_TRUE(sidebarOpen());
}

TEST_F(ChatContainerView, NarrowWindowDrawerClosesWhenTheWindowIsActiveAgain)
{
    QSignalSpy focusRequests(vm.get(), &ChatViewModel::shouldFocusInputChanged);
    show(390, 844);
    EXPECT_FALSE(sidebarOpen());
    EXPECT_GE(focusRequests.count(), 1);  // the message field takes the focus at start

    click("menuButton");
    EXPECT_TRUE(sidebarOpen());
    ASSERT_TRUE(settle(true));
    EXPECT_EQ(item(QStringLiteral("chatSidebar"))->width(), 300);
    EXPECT_EQ(item(QStringLiteral("chatArea"))->width(), 390);  // the drawer lies over the chat

    QQuickWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActive(); }, 5000));
    EXPECT_TRUE(sidebarOpen());
    window->requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return window->isActive(); }, 5000));
    EXPECT_FALSE(sidebarOpen());
}

TEST_F(ChatContainerView, EscapeClosesOneThingAtATimeThenStopsTheAnswer)
{
    show(390, 844);
    vm->selectChat(conversationWithMessages(*vm));
    const Chat before = *vm->currentChat();
    vm->sendMessage(QStringLiteral("#fail stall Tell me a long story"));
    ASSERT_TRUE(vm->isLoading());
    // Written in just now, it is listed first.
    ASSERT_EQ(vm->chats().at(0).id, before.id);

    click("menuButton");
    ASSERT_TRUE(settle(true));
    click(item(QStringLiteral("editButton"), madeRow(0)));
    ASSERT_TRUE(item(QStringLiteral("renameField")));
    type(QStringLiteral(" changed"));
    vm->setImageViewerImages({});
    vm->setShowImageViewer(true);
    ASSERT_TRUE(item(QStringLiteral("imageViewer")));

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(vm->showImageViewer());
    EXPECT_TRUE(item(QStringLiteral("renameField")));
    ASSERT_TRUE(item(QStringLiteral("renameField"))->hasActiveFocus());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(item(QStringLiteral("renameField")));
    EXPECT_EQ(vm->chats().at(0).title, before.title);
    EXPECT_EQ(vm->chats().at(0).titleState, before.titleState);
    EXPECT_TRUE(sidebarOpen());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(sidebarOpen());
    EXPECT_TRUE(vm->isLoading());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(vm->isLoading());
}

TEST_F(ChatContainerView, RenamesGoThroughTheController)
{
    show(1200, 800);
    vm->selectChat(conversationWithMessages(*vm));
    const QString id = vm->currentChatId();
    QQuickItem* selected = madeRow(1);
    ASSERT_TRUE(selected);
    auto rename = [&](const QString& typed, const char* finish) {
        click(item(QStringLiteral("editButton"), selected));
        QTest::keySequence(window.get(), QKeySequence::SelectAll);
        QTest::keyClick(window.get(), Qt::Key_Backspace);
        type(typed);
        click(item(QString::fromLatin1(finish), selected));
    };

    rename(QStringLiteral("  Trip  "), "commitRenameButton");
    EXPECT_EQ(vm->currentChat()->title, QStringLiteral("Trip"));
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::manual);
    EXPECT_EQ(text(QStringLiteral("chatTitle"), selected), QStringLiteral("Trip"));

    rename(QString(), "commitRenameButton");
    EXPECT_EQ(vm->currentChat()->title, Chat::kPlaceholderTitle);
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::placeholder);

    // Cancelling leaves an untitled conversation waiting for a generated title.
    rename(QStringLiteral("Something"), "cancelRenameButton");
    EXPECT_EQ(vm->currentChat()->title, Chat::kPlaceholderTitle);
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::placeholder);
    EXPECT_EQ(vm->currentChatId(), id);
}

TEST_F(ChatContainerView, PicturesAtPhoneAndTabletWidthsInBothLooks)
{
    vm->selectChat(conversationWithMessages(*vm));
    vm->selectChat(vm->chats().first());
    converse(QStringLiteral("Plan a weekend trip to the mountains"));
    for (const bool dark : {false, true}) {
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        show(390, 844, dark);
        ASSERT_TRUE(settle(false));
        save(QStringLiteral("container-phone-%1.png").arg(look));
        click("menuButton");
        ASSERT_TRUE(settle(true));
        save(QStringLiteral("container-phone-drawer-%1.png").arg(look));

        show(1200, 800, dark);
        ASSERT_TRUE(settle(true));
        save(QStringLiteral("container-tablet-%1.png").arg(look));
        click(item(QStringLiteral("editButton"), madeRow(0)));
        save(QStringLiteral("container-rename-%1.png").arg(look));
        click(item(QStringLiteral("cancelRenameButton"), madeRow(0)));
        click(item(QStringLiteral("deleteButton"), madeRow(0)));
        save(QStringLiteral("container-delete-alert-%1.png").arg(look));
        QTest::keyClick(window.get(), Qt::Key_Escape);
    }
}

TEST_F(ChatContainerView, SettingsSwitchesShowTheirStateAndReturnAddsAService)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        container.reset();
        window.reset();
        show(390, 844, dark);
        QMetaObject::invokeMethod(container.get(), "openSettings");
        QQuickItem* toggle = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (toggle = item(QStringLiteral("customPromptSwitch"), window->contentItem())) != nullptr; },
            5000));
        QQuickItem* track = item(QStringLiteral("switchTrack"), toggle);
        QQuickItem* knob = item(QStringLiteral("switchKnob"), toggle);
        ASSERT_TRUE(track && knob);
        const QColor accent = QColor::fromRgb(16, 185, 129);
        // Off and on differ by the track's colour as well as the knob's
        // place, and the knob is white on the track in both looks.
        toggle->setProperty("checked", false);
        ASSERT_TRUE(test::waitUntil([&] { return knob->x() + knob->width() / 2 < track->width() / 2; }, 2000));
        EXPECT_NE(track->property("color").value<QColor>(), accent);
        EXPECT_EQ(knob->property("color").value<QColor>(), QColor(Qt::white));
        toggle->setProperty("checked", true);
        EXPECT_TRUE(test::waitUntil([&] { return track->property("color").value<QColor>() == accent; }, 2000));
        EXPECT_TRUE(test::waitUntil([&] { return knob->x() + knob->width() / 2 > track->width() / 2; }, 2000));
        EXPECT_EQ(knob->property("color").value<QColor>(), QColor(Qt::white));
        toggle->setProperty("checked", false);

        // Return in the new service's form adds it, or says why not.
        QMetaObject::invokeMethod(item(QStringLiteral("addServiceButton"), window->contentItem()), "clicked");
        QQuickItem* name = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (name = item(QStringLiteral("newServiceName"), window->contentItem())) != nullptr; }, 5000));
        name->forceActiveFocus();
        QTest::keyClick(window.get(), Qt::Key_Return);
        QQuickItem* problem = item(QStringLiteral("addServiceProblem"), window->contentItem());
        ASSERT_TRUE(problem);
        EXPECT_FALSE(problem->property("text").toString().isEmpty());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !item(QStringLiteral("settingsSheet"), window->contentItem()); }, 5000));
    }
}
