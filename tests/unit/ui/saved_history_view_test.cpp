// The saved conversations on screen, on a real controller, keeper and
// SQLite store: the search model (ranked hits, marked snippets, only what
// is listed), the switch in the settings with its question (Keep, Delete,
// Cancel), and the notice under the top bar. Pictures of the history with
// its search in both looks go to screenshots/ in the build folder.
#include "UiRegistration.h"
#include "config/SettingsManager.h"
#include "conversation/ChatHistoryKeeper.h"
#include "history/HistoryDatabase.h"
#include "history/HistorySearchModel.h"
#include "history/HistoryStore.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"
#include "support/DemoControllerEnvironment.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace quorvel;

namespace {

// Builds a chat whose messages alternate user and assistant (index 0 user, 1 assistant), with ids
// such as "1_cafe-0" and "1_cafe-1". The chat and every message are dated daysAgo days back, so
// here 1_cafe (1 day) is newer than 2_tables (3) and 3_gone (9).
Chat saved(const QString& id, const QString& title, const QStringList& texts, int daysAgo)
{
    QList<Message> messages;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        Message m;
        m.id = QStringLiteral("%1-%2").arg(id).arg(i);
        m.role = i % 2 ? MessageRole::assistant : MessageRole::user;
        m.content = texts[i];
        m.timestamp = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
        messages.append(m);
    }
    return Chat::make(id, title, messages, QDateTime::currentDateTimeUtc().addDays(-daysAgo),
                      ModelType::fromServiceId(QStringLiteral("gpt-4.1")));
}

class SavedHistoryView : public ::testing::Test {
protected:
    // Runs once for the whole suite. The shared settings point at a preference file in a static
    // temporary folder that outlives every test. The core singletons are registered before the
    // engine that reaches them is created.
    static void SetUpTestSuite()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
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
        // Each test gets a fresh environment and writes the three chats straight into the SQLite
        // file. The database object goes out of scope before start() opens the same path through
        // the keeper.
        ASSERT_TRUE(env.start());
        path = env.dir.filePath(QStringLiteral("history.sqlite3"));
        HistoryDatabase db(path);
        ASSERT_TRUE(db.open().ok());
        const Chat chats[] = {
            saved(QStringLiteral("1_cafe"), QStringLiteral("Coffee in Lisbon"),
                  {QStringLiteral("Where is a good café near the river?"),
                   QStringLiteral("Try the **Café** <A Brasileira> in Chiado; its pastries are famous.")},
                  1),
            saved(QStringLiteral("2_tables"), QStringLiteral("Quarterly numbers"),
                  {QStringLiteral("Make a table of the numbers"),
                   QStringLiteral("| Q | Revenue |\n|---|---|\n| 1 | 10 |")},
                  3),
            saved(QStringLiteral("3_gone"), QStringLiteral("Cafe closed"), {QStringLiteral("Is the cafe open?")}, 9),
        };
        // The test treats an empty result from save as success.
        for (const Chat& c : chats)
            ASSERT_FALSE(db.save(c).has_value());
    }

    // Teardown runs in order. The QML item that holds the controller goes first, then its window,
    // then a garbage collection of the engine's objects, then the controller, and last the keeper
    // that was attached to it.
    void TearDown() override
    {
        container.reset();
        window.reset();
        engine->collectGarbage();
        vm.reset();
        keeper.reset();
    }

    // Saving on, the saved conversations are listed beside the new one.
    void start(bool saving, int saved = 3)
    {
        // The save setting is written before the keeper and controller are made. The keeper is
        // attached to the controller before any waiting starts.
        env.settings->setSaveHistory(saving);
        keeper = std::make_unique<ChatHistoryKeeper>(*env.settings, path);
        vm = env.makeController();
        keeper->attach(vm.get());
        if (saving) {
            // The list holds the saved chats plus the new blank conversation. With the default of
            // 3 that makes 4, which the sidebar test reads as the list's count.
            ASSERT_TRUE(test::waitUntil([&] { return vm->chats().size() == saved + 1; }));
        }
    }

    void show(int width, int height, bool dark = false)
    {
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport Quorvel\nChatContainer {}",
                          QUrl(QStringLiteral("qrc:/test/SavedHistoryContainer.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // viewModel, settings and isDarkMode are set as the container is created. If the root
        // object is not a QQuickItem, the cast gives null and the next assert reports the
        // component's error.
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
        // Keys and clicks only reach an exposed, active window, so focus is given after this wait.
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed() && window->isActive(); }));
        container->forceActiveFocus();
    }

    // The visible item of that name, through the window's visual tree
    // (popups included).
    QQuickItem* item(const QString& name) const
    {
        // Depth-first search that drops an invisible item together with its whole subtree, so a
        // null result means nothing of that name is on screen. It starts from the window's content
        // item rather than the container.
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
        return find(window->contentItem());
    }

    QQuickItem* waitFor(const char* name)
    {
        QQuickItem* found = nullptr;
        // Polls for up to 5000 ms and returns null on a timeout, so each caller asserts on the
        // result.
        test::waitUntil([&] { return (found = item(QString::fromLatin1(name))) != nullptr; }, 5000);
        return found;
    }

    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        // An alert just opened lays its buttons out on the next frame: a
        // click before then lands where the button is not yet (on a busy
        // machine that frame can come late).
        ASSERT_TRUE(
            test::waitUntil([&] { return target->isVisible() && target->width() > 0 && target->height() > 0; }, 5000));
        // A frame swap after update() means the item's current geometry has been drawn before the
        // click point is worked out.
        bool drawn = false;
        const QMetaObject::Connection frame =
            QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
        window->update();
        test::waitUntil([&] { return drawn; }, 5000);
        QObject::disconnect(frame);
        // The container fills the window from its origin, so scene coordinates of the centre serve
        // as window coordinates for the click.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Scrolls the settings so the item is on screen.
    void reveal(QQuickItem* target)
    {
        // Walks up to the nearest Flickable ancestor and scrolls so the target sits 200 px below
        // the top, clamped at 0. A target at y 650 in the content gives contentY 450; one at y 120
        // gives 0.
        QQuickItem* flickable = target->parentItem();
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        ASSERT_TRUE(flickable);
        QQuickItem* content = flickable->property("contentItem").value<QQuickItem*>();
        const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
        flickable->setProperty("contentY", std::max<qreal>(0, y - 200));
        // A predicate that is never true makes this a fixed 50 ms pause so the scroll can be
        // drawn.
        test::waitUntil([] { return false; }, 50);
    }

    void save(const QString& name)
    {
        const QDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
        QDir().mkpath(out.path());
        // A fixed 300 ms pause lets the view finish drawing before the grab.
        test::waitUntil([] { return false; }, 300);
        ASSERT_TRUE(window->grabWindow().save(out.filePath(name)));
    }

    // Shared by every test and created once in SetUpTestSuite.
    static inline QQmlEngine* engine = nullptr;
    test::DemoControllerEnvironment env;
    QString path;
    std::unique_ptr<ChatHistoryKeeper> keeper;
    std::unique_ptr<ChatViewModel> vm;
    std::unique_ptr<QQuickItem> container;
    std::unique_ptr<QQuickWindow> window;
};

}  // namespace

TEST_F(SavedHistoryView, SearchFindsWhatIsListedBestFirstWithItsWordsMarked)
{
    start(true);
    // 3_gone is deleted while saving is on. After stopSaving(false), 2_tables is removed from the
    // list only, so the search must still leave it out even if it stays in the file.
    vm->deleteChat(QStringLiteral("3_gone"));
    // Saving stopped, keeping the file: deleted from the list only.
    keeper->stopSaving(false);
    vm->deleteChat(QStringLiteral("2_tables"));

    HistorySearchModel model;
    // Fatal mode stops the test on any inconsistency the model reports while rows change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setKeeper(keeper.get());
    // Sets the query, waits up to 5 s for the search to end, and returns the hit ids in row order.
    auto found = [&](const QString& typed) {
        model.setQuery(typed);
        EXPECT_TRUE(test::waitUntil([&] { return !model.isSearching(); }, 5000));
        QStringList ids;
        for (int i = 0; i < model.rowCount(); ++i)
            ids << model.data(model.index(i), HistorySearchModel::ChatIdRole).toString();
        return ids;
    };

    // Upper-case "CAFE" without an accent finds "Café". 3_gone, which also mentions a cafe, was
    // deleted and is not returned.
    EXPECT_EQ(found(QStringLiteral("CAFE")), QStringList{"1_cafe"});
    EXPECT_TRUE(model.isActive());
    const QString markup = model.data(model.index(0), HistorySearchModel::SnippetMarkupRole).toString();
    // The bold marking wraps the word as the conversation spells it, accent included.
    EXPECT_TRUE(markup.contains(QStringLiteral("<b>café</b>"))) << markup.toStdString();
    EXPECT_EQ(model.data(model.index(0), HistorySearchModel::TitleRole).toString(), "Coffee in Lisbon");

    // Text of the conversation, never markup of its own.
    found(QStringLiteral("brasil"));
    // The "<A" of the saved text comes out as "&lt;A", and only the matched "Brasil" part of the
    // word is marked.
    EXPECT_TRUE(model.data(model.index(0), HistorySearchModel::SnippetMarkupRole)
                    .toString()
                    .contains(QStringLiteral("&lt;A <b>Brasil")));
    EXPECT_EQ(found(QStringLiteral("revenue")), QStringList());  // not listed any more

    // A title given since the last write shows in the hits.
    vm->updateChatTitle(QStringLiteral("1_cafe"), QStringLiteral("Lisbon"));
    // The new title was set after the chat was last written, yet the hit shows it.
    EXPECT_EQ(found(QStringLiteral("river")), QStringList{"1_cafe"});
    EXPECT_EQ(model.data(model.index(0), HistorySearchModel::TitleRole).toString(), "Lisbon");

    // A whitespace-only query returns no rows and makes the model inactive.
    EXPECT_EQ(found(QStringLiteral("  ")), QStringList());
    EXPECT_FALSE(model.isActive());
}

TEST_F(SavedHistoryView, TheSidebarSearchesAndOpensWhatItFinds)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Same order as TearDown, so each look starts from a fresh keeper and controller.
        container.reset();
        window.reset();
        vm.reset();
        keeper.reset();
        start(true);
        show(1000, 700, dark);
        QQuickItem* field = waitFor("conversationSearchField");
        ASSERT_TRUE(field);
        QQuickItem* list = item(QStringLiteral("chatHistoryList"));
        ASSERT_TRUE(list);
        // Three saved chats plus the new blank one.
        EXPECT_EQ(list->property("count").toInt(), 4);
        if (!dark)
            save(QStringLiteral("saved-history-list-light.png"));

        QMetaObject::invokeMethod(container.get(), "focusConversations");
        EXPECT_TRUE(field->hasActiveFocus());
        // "caf" matches both 1_cafe and 3_gone, so two results are expected.
        for (const char c : std::string("caf"))
            QTest::keyClick(window.get(), c);
        QQuickItem* results = waitFor("searchResultsList");
        ASSERT_TRUE(results);
        ASSERT_TRUE(test::waitUntil([&] { return results->property("count").toInt() == 2; }, 5000));
        save(dark ? QStringLiteral("saved-history-search-dark.png") : QStringLiteral("saved-history-search-light.png"));

        // Opening a hit reads its messages first.
        QQuickItem* hit = nullptr;
        QMetaObject::invokeMethod(results, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, hit), Q_ARG(int, 0));
        ASSERT_TRUE(hit);
        // A match in the title weighs more than one in the text.
        EXPECT_EQ(hit->property("title").toString(), "Cafe closed");
        click(hit);
        // The saved chat's single message is in the controller once the hit opens.
        ASSERT_TRUE(test::waitUntil([&] { return vm->currentChatId() == "3_gone"; }));
        EXPECT_EQ(vm->messages().size(), 1);

        field->forceActiveFocus();
        // Escape in the search field goes back from the results to the full list.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_TRUE(item(QStringLiteral("chatHistoryList")));
        EXPECT_FALSE(item(QStringLiteral("searchResultsList")));
    }
}

TEST_F(SavedHistoryView, TurningSavingOffAsksWhetherToDeleteOrKeep)
{
    start(true);
    show(1000, 700);
    QMetaObject::invokeMethod(container.get(), "openSettings");
    QQuickItem* toggle = waitFor("saveHistorySwitch");
    ASSERT_TRUE(toggle);
    reveal(toggle);
    EXPECT_TRUE(toggle->property("checked").toBool());

    // One round of the question: how it is answered, then the saving state and whether the file
    // exists afterwards.
    struct Step {
        const char* answer;  // the alert's button, or "" for Escape
        bool savingAfter;
        bool fileAfter;
    };
    // Escape leaves saving on and the file in place. The "otherButton" (Keep) turns saving off but
    // keeps the file.
    for (const Step& step : {Step{"", true, true}, Step{"otherButton", false, true}}) {
        SCOPED_TRACE(step.answer);
        click(toggle);
        // The question: its Delete button shows.
        ASSERT_TRUE(waitFor("deleteSavedConfirmButton"));
        // The switch shows the setting until the question is answered.
        EXPECT_TRUE(toggle->property("checked").toBool());
        // An empty answer string selects the Escape branch.
        if (*step.answer) {
            QQuickItem* button = waitFor(step.answer);
            ASSERT_TRUE(button);
            EXPECT_EQ(button->property("text").toString(), "Keep");
            click(button);
        } else {
            QTest::keyClick(window.get(), Qt::Key_Escape);
        }
        ASSERT_TRUE(test::waitUntil([&] { return !item(QStringLiteral("deleteSavedConfirmButton")); }, 5000));
        EXPECT_EQ(keeper->isSaving(), step.savingAfter);
        EXPECT_EQ(toggle->property("checked").toBool(), step.savingAfter);
        EXPECT_EQ(QFile::exists(path), step.fileAfter);
    }
    // The search goes with saving.
    EXPECT_FALSE(item(QStringLiteral("conversationSearchField")));

    // On again asks nothing; off with Delete deletes.
    click(toggle);
    EXPECT_TRUE(keeper->isSaving());
    // A short fixed pause gives an unexpected question time to appear before checking that none
    // did.
    test::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(item(QStringLiteral("deleteSavedConfirmButton")));
    click(toggle);
    click(waitFor("deleteSavedConfirmButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(path); }, 5000));
    EXPECT_FALSE(keeper->isSaving());
    // Only the new conversation is left in the list once the file is deleted.
    EXPECT_EQ(vm->chats().size(), 1);  // the saved ones were never opened

    // The button asks the same question, with Cancel beside Delete.
    keeper->startSaving();
    vm->sendMessage(QStringLiteral("hello"));
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }));
    keeper->store()->flush();
    click(waitFor("deleteSavedButton"));
    QQuickItem* cancel = waitFor("otherButton");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->property("text").toString(), "Cancel");
    click(cancel);
    ASSERT_TRUE(test::waitUntil([&] { return !item(QStringLiteral("deleteSavedConfirmButton")); }, 5000));
    // Cancel closes the question without touching the file.
    EXPECT_TRUE(QFile::exists(path));
    click(waitFor("deleteSavedButton"));
    click(waitFor("deleteSavedConfirmButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(path); }, 5000));
    // Deleting through the button removes the file but leaves saving on, unlike the switch.
    EXPECT_TRUE(keeper->isSaving());
}

TEST_F(SavedHistoryView, ANoticeShowsUnderTheTopBarAndGoesOnAClick)
{
    // Saving is off, so start() does not wait for the list; the notice is raised directly on the
    // keeper.
    start(false);
    show(390, 844);
    EXPECT_FALSE(item(QStringLiteral("noticeBanner")));
    keeper->showNotice(HistoryStore::kFreshStoreNotice);
    QQuickItem* banner = waitFor("noticeBanner");
    ASSERT_TRUE(banner);
    QQuickItem* topBar = item(QStringLiteral("topBar"));
    // The banner's top lies at or below the top bar's bottom edge, and its right edge stays inside
    // the 390 px window.
    EXPECT_GE(banner->mapToScene(QPointF(0, 0)).y(), topBar->mapToScene(QPointF(0, topBar->height())).y());
    EXPECT_LE(banner->mapToScene(QPointF(banner->width(), 0)).x(), 390);
    save(QStringLiteral("saved-history-notice-light.png"));
    click(banner);
    // A click on the banner clears the keeper's notice as well as hiding it.
    EXPECT_TRUE(keeper->notice().isEmpty());
    EXPECT_FALSE(item(QStringLiteral("noticeBanner")));
}

TEST_F(SavedHistoryView, AnAnswerThatEndedEarlySaysHowUnderIt)
{
    {
        // Two more chats are written straight to the file before the keeper opens it, so start is
        // told to expect 5 saved chats (6 rows).
        HistoryDatabase db(path);
        ASSERT_TRUE(db.open().ok());
        Chat stopped = saved(QStringLiteral("4_stopped"), QStringLiteral("Stopped one"),
                             {QStringLiteral("Tell me a story"), QStringLiteral("Once upon")}, 2);
        stopped.messages.last().endReason = MessageEndReason::stopped;
        // Kept while its answer was arriving, and never again: a crash.
        Chat cut = saved(QStringLiteral("5_cut"), QStringLiteral("Cut one"),
                         {QStringLiteral("Tell me another"), QStringLiteral("There was a")}, 2);
        // A chat saved with an active stream is shown as "Interrupted", while one whose last
        // message ended with the stopped reason is shown as "Stopped". A normal chat shows no line
        // at all.
        cut.hasActiveStream = true;
        ASSERT_FALSE(db.save(stopped).has_value());
        ASSERT_FALSE(db.save(cut).has_value());
    }
    start(true, 5);
    show(600, 800);
    const std::pair<const char*, const char*> cases[] = {
        {"4_stopped", "Stopped"},
        {"5_cut", "Interrupted"},
        {"1_cafe", ""},
    };
    for (const auto& [id, line] : cases) {
        vm->selectChat(QString::fromLatin1(id));
        ASSERT_TRUE(test::waitUntil([&] { return vm->currentChatId() == QLatin1String(id); })) << id;
        // Fixed 200 ms pause so the newly selected chat's delegates are built before the search.
        test::waitUntil([] { return false; }, 200);
        QQuickItem* shown = item(QStringLiteral("endReasonLine"));
        if (*line) {
            ASSERT_TRUE(shown) << id;
            EXPECT_EQ(shown->property("text").toString(), QLatin1String(line));
            // Under the answer's text.
            QQuickItem* text = nullptr;
            // The line is found next to the answer's contentBlock under the same parent.
            for (QQuickItem* sibling : shown->parentItem()->childItems())
                if (sibling->objectName() == QLatin1String("contentBlock"))
                    text = sibling;
            ASSERT_TRUE(text);
            EXPECT_GT(text->height(), 0);
            // A 1 px slack allows for rounding when the line sits directly against the text.
            EXPECT_GE(shown->mapToScene({0, 0}).y(), text->mapToScene({0, text->height()}).y() - 1);
        } else {
            EXPECT_FALSE(shown) << id;
        }
    }
}

TEST_F(SavedHistoryView, TheDrawerOfANarrowWindowHasTheKeyboardUntilAPickClosesIt)
{
    start(true);
    show(390, 844);
    QQuickItem* input = waitFor("composerInput");
    ASSERT_TRUE(input);
    ASSERT_TRUE(test::waitUntil([&] { return input->hasActiveFocus(); }));
    // The drawer's state and the message draft are read from the container's properties.
    auto drawerOpen = [&] { return container->property("isSidebarOpen").toBool(); };
    auto typed = [&] { return container->property("messageText").toString(); };
    auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(window.get(), *c);
    };

    // Opened with a click, the drawer covers the message field: typing
    // never reaches it, and closing the drawer gives the keyboard back.
    click(item(QStringLiteral("menuButton")));
    ASSERT_TRUE(drawerOpen());
    type("zq");
    // While the drawer is open, the typed keys leave the draft empty.
    EXPECT_EQ(typed(), QString());
    QQuickItem* field = waitFor("conversationSearchField");
    ASSERT_TRUE(field);
    // The search field is emptied so the typed letters do not filter the list later.
    field->setProperty("text", QString());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(drawerOpen());
    ASSERT_TRUE(test::waitUntil([&] { return input->hasActiveFocus(); }));

    // Ctrl+K while it is still closed: the search field has the keyboard at
    // once, and opening a result closes the drawer over the chat.
    QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(drawerOpen());
    EXPECT_TRUE(field->hasActiveFocus());
    type("river");
    EXPECT_EQ(field->property("text").toString(), "river");
    EXPECT_EQ(typed(), QString());
    QQuickItem* results = waitFor("searchResultsList");
    ASSERT_TRUE(results);
    ASSERT_TRUE(test::waitUntil([&] { return results->property("count").toInt() == 1; }, 5000));
    // Down moves from the field onto the single result, and Return opens it.
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return vm->currentChatId() == "1_cafe"; }));
    EXPECT_FALSE(drawerOpen());
    ASSERT_TRUE(test::waitUntil([&] { return input->hasActiveFocus(); }));
    type("ok");
    // After the pick the message field has the keyboard again, so typing now reaches the draft.
    EXPECT_EQ(typed(), "ok");

    // A row of the list picked with the keyboard closes it the same way.
    container->setProperty("messageText", QString());
    field->setProperty("text", QString());
    // Three Down presses walk the keyboard focus onto a row of the list, and its chatId is read
    // from the focused item.
    QMetaObject::invokeMethod(container.get(), "toggleSidebar");
    ASSERT_TRUE(drawerOpen());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(window.get(), Qt::Key_Down);
    ASSERT_TRUE(window->activeFocusItem());
    const QString picked = window->activeFocusItem()->property("chatId").toString();
    ASSERT_FALSE(picked.isEmpty());
    // The row must be a chat other than the one already open, so the switch can be seen.
    ASSERT_NE(picked, "1_cafe");
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_FALSE(drawerOpen());
    EXPECT_TRUE(test::waitUntil([&] { return vm->currentChatId() == picked; }));
    ASSERT_TRUE(test::waitUntil([&] { return input->hasActiveFocus(); }));
}
