// The saved conversations as the app keeps them: the real controller and
// client against the demo service over loopback, and a real SQLite store in
// a temporary folder, read back through a connection of its own.
#include "conversation/ChatHistoryKeeper.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryRecord.h"
#include "history/HistoryStore.h"
#include "models/ChatVersions.h"
#include "support/DemoControllerEnvironment.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace quorvel;

namespace {

// Tests the keeper that saves the controller's conversations into an SQLite file. startApp builds
// the keeper, then the controller, and attaches the keeper to it. Each test drives the controller
// against the demo service and reads the file back through a separate HistoryDatabase after the
// keeper's store has been flushed. storeBefore plants records before the app starts, which lets
// the tests cover restoring, loading messages only on opening, damaged records and files, search
// across versions and export. The save-history setting decides whether the file and its folder are
// touched at all, and the controller is always destroyed before the keeper it is attached to.
Message said(MessageRole role, const QString& text, qint64 second)
{
    Message m;
    // The id is m plus the second, so second 2 gives m2, the id the search test looks for.
    m.id = QStringLiteral("m%1").arg(second);
    m.role = role;
    m.content = text;
    // A fixed base plus the second given, so messages made with rising seconds carry rising
    // timestamps.
    m.timestamp = QDateTime::fromSecsSinceEpoch(1'750'000'000 + second, Qt::UTC);
    return m;
}

Chat savedChat(const QString& id, const QString& title, QList<Message> messages)
{
    // Every planted conversation gets the same creation time and model; only the id, title and
    // messages differ.
    return Chat::make(id, title, std::move(messages), QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC),
                      ModelType::fromServiceId(QStringLiteral("gpt-4.1")));
}

class KeeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.start());
        // A path under the environment's temporary folder; the first test shows its parent folder
        // does not exist until saving needs it.
        path = env.dir.filePath(QStringLiteral("data/quorvel/history.sqlite3"));
    }

    void TearDown() override
    {
        // Controller first, then the keeper it is attached to.
        vm.reset();
        keeper.reset();
    }

    // The app's start: the keeper, then the controller it follows.
    void startApp(bool saving)
    {
        // Resetting first lets a test start the app again; the setting is written before the
        // keeper is built, so the keeper starts with saving on or off.
        vm.reset();
        keeper.reset();
        env.settings->setSaveHistory(saving);
        keeper = std::make_unique<ChatHistoryKeeper>(*env.settings, path);
        vm = env.makeController();
        // The keeper must exist before it can attach, and it needs the finished controller.
        keeper->attach(vm.get());
    }

    // Conversations stored before the app starts.
    void storeBefore(const QList<Chat>& chats)
    {
        // A connection of its own, apart from any keeper, used to plant records on disk.
        HistoryDatabase db(path);
        ASSERT_TRUE(db.open().ok());
        // save returns a value only when it fails, so an empty optional means the record was
        // written.
        for (const Chat& c : chats)
            ASSERT_FALSE(db.save(c).has_value());
    }

    // What the file holds once every write asked for is made.
    std::optional<Chat> stored(const QString& id)
    {
        // Flushing pushes queued writes into the file first; with saving off there is no store and
        // nothing is queued.
        if (keeper->store())
            keeper->store()->flush();
        HistoryDatabase db(path);
        if (!db.open().ok())
            return std::nullopt;
        auto chat = db.load(id);
        return chat.ok() ? std::optional(chat.value()) : std::nullopt;
    }

    QStringList listedIds() const
    {
        QStringList ids;
        for (const Chat& c : vm->chats())
            ids << c.id;
        return ids;
    }

    bool answered()
    {
        // Waits until the answer has ended and no title request is in flight, so the save that
        // follows the title has been asked for too.
        return test::waitUntil([&] { return !vm->isLoading() && vm->titleRequestsInFlight() == 0; }, 60000);
    }

    const Chat* listed(const QString& id) const
    {
        // Points into the controller's current list, so callers use it at once, before the list
        // changes again.
        for (const Chat& c : vm->chats())
            if (c.id == id)
                return &c;
        return nullptr;
    }

    test::DemoControllerEnvironment env{demo::DemoService::Options{0, {}, 2}};
    QString path;
    std::unique_ptr<ChatHistoryKeeper> keeper;
    std::unique_ptr<ChatViewModel> vm;
};

}  // namespace

TEST_F(KeeperTest, NothingIsOpenedOrWrittenWhileSavingIsOff)
{
    startApp(false);
    vm->sendMessage(QStringLiteral("hello"));
    ASSERT_TRUE(answered());
    const QString id = vm->currentChatId();
    // Renaming and deleting would each write if saving were on.
    vm->updateChatTitle(id, QStringLiteral("Mine"));
    vm->deleteChat(id);
    keeper->finishWrites();
    // With saving off the keeper never made a store.
    EXPECT_EQ(keeper->store(), nullptr);
    EXPECT_FALSE(QFile::exists(path));
    // Not even the folder that would hold the file was created.
    EXPECT_FALSE(QDir(QFileInfo(path).absolutePath()).exists());
    // The stored setting stays off; it does not read as true.
    EXPECT_FALSE(env.store.boolValue(SettingsManager::kSaveHistoryKey).value_or(false));
}

TEST_F(KeeperTest, StoresAtRestAndNeverWhileAnAnswerStreams)
{
    startApp(true);
    // Both spies exist before sending, so the first save and every list refresh are counted.
    QSignalSpy atRest(vm.get(), &ChatViewModel::chatAtRest);
    QSignalSpy listChanges(vm.get(), &ChatViewModel::chatsChanged);

    vm->sendMessage(QStringLiteral("#long 5 tell me"));
    const QString id = vm->currentChatId();
    // Sent: kept with the question alone, the answer to come left out.
    ASSERT_EQ(atRest.size(), 1);
    std::optional<Chat> kept = stored(id);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->messages.size(), 1);
    EXPECT_EQ(kept->messages[0].content, "#long 5 tell me");

    ASSERT_TRUE(answered());
    // The answer streamed in many refreshes; it was kept once it ended,
    // and once more with its title.
    EXPECT_GT(listChanges.size(), 5);
    EXPECT_EQ(atRest.size(), 3);
    kept = stored(id);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->messages.size(), 2);
    EXPECT_EQ(kept->messages[1].content, vm->messages()[1].content);
    EXPECT_EQ(kept->titleState, Chat::TitleState::generated);
    EXPECT_EQ(kept->title, vm->currentChatTitle());

    // Spaces around the new name are trimmed, and renaming makes the title manual, which is what
    // gets stored.
    vm->updateChatTitle(id, QStringLiteral("  Renamed  "));
    kept = stored(id);
    EXPECT_EQ(kept->title, "Renamed");
    EXPECT_EQ(kept->titleState, Chat::TitleState::manual);

    // Editing keeps the edited question at once, then its answer.
    vm->editMessage(0, QStringLiteral("a shorter question"));
    kept = stored(id);
    ASSERT_EQ(kept->messages.size(), 1);
    EXPECT_EQ(kept->messages[0].content, "a shorter question");
    ASSERT_TRUE(answered());
    EXPECT_EQ(stored(id)->messages.size(), 2);

    // Regenerating emits two more at-rest signals by the time the new answer and its title are
    // done, and the new answer replaces the last stored message.
    const int before = int(atRest.size());
    vm->regenerateLastResponse();
    ASSERT_TRUE(answered());
    EXPECT_EQ(atRest.size(), before + 2);
    EXPECT_EQ(stored(id)->messages.last().content, vm->messages().last().content);

    vm->deleteChat(id);
    // Deleting the conversation also removes its record from the file.
    EXPECT_FALSE(stored(id));
}

TEST_F(KeeperTest, FailedAndCancelledAnswersAreKeptAsTheyEnded)
{
    startApp(true);
    // The service answers this prompt with an error, and the failed answer is kept with its
    // streamError.
    vm->sendMessage(QStringLiteral("#fail 500"));
    ASSERT_TRUE(answered());
    const QString failed = vm->currentChatId();
    ASSERT_TRUE(stored(failed));
    EXPECT_TRUE(stored(failed)->messages.last().streamError.has_value());

    // A second conversation, so the failed one stays stored separately.
    vm->createNewChat(QString(), false);
    vm->sendMessage(QStringLiteral("#long 200 everything"));
    const QString cancelled = vm->currentChatId();
    ASSERT_TRUE(test::waitUntil([&] { return vm->messages().last().content.size() > 20; }, 60000));
    // Read back straight after cancelling: the saved answer has the text shown on screen, is not
    // streaming, and is marked stopped.
    vm->cancelGeneration();
    const std::optional<Chat> kept = stored(cancelled);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->messages.size(), 2);
    EXPECT_EQ(kept->messages[1].content, vm->messages()[1].content);
    EXPECT_FALSE(kept->messages[1].isStreaming);
    EXPECT_EQ(kept->messages[1].endReason, MessageEndReason::stopped);
    // An answer that failed has a streamError but no endReason; only cancelling sets stopped.
    EXPECT_FALSE(stored(failed)->messages.last().endReason);
}

TEST_F(KeeperTest, AnAnswerStillArrivingIsKeptAsItStandsMarkedInterrupted)
{
    startApp(true);
    // A long answer that is still arriving when the writes are forced.
    vm->sendMessage(QStringLiteral("#long 1500 everything"));
    const QString id = vm->currentChatId();
    ASSERT_TRUE(test::waitUntil([&] { return vm->messages().last().content.size() > 20; }, 60000));
    // What a quit now, or the last of the saves made while it arrives
    // before a crash, leaves behind.
    keeper->finishWrites();
    std::optional<Chat> kept = stored(id);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->messages.size(), 2);
    EXPECT_GT(kept->messages[1].content.size(), 20);
    EXPECT_EQ(kept->messages[1].endReason, MessageEndReason::interrupted);
    EXPECT_FALSE(vm->messages()[1].endReason) << "on screen it is still arriving";

    // Once it ends, how it ended replaces that.
    vm->cancelGeneration();
    kept = stored(id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->messages[1].endReason, MessageEndReason::stopped);
}

TEST_F(KeeperTest, RestoresRowsFirstAndReadsMessagesWhenAConversationOpens)
{
    const Chat newest =
        savedChat(QStringLiteral("1_newest"), QStringLiteral("Newest"),
                  {said(MessageRole::user, "first question", 1), said(MessageRole::assistant, "first answer", 2)});
    Chat named =
        savedChat(QStringLiteral("2_named"), QStringLiteral("Named by me"),
                  {said(MessageRole::user, "second question", 3), said(MessageRole::assistant, "second answer", 4)});
    // Marked manual before planting, so the test can check that the title state survives the
    // restore.
    named.titleState = Chat::TitleState::manual;
    // An answer a killed run left empty.
    const Chat interrupted = savedChat(QStringLiteral("3_interrupted"), QStringLiteral("Untitled"),
                                       {said(MessageRole::user, "cut off", 5), said(MessageRole::assistant, "", 6)});
    // Planted in this order: interrupted, newest, named.
    storeBefore({interrupted, newest, named});

    startApp(true);
    const QString fresh = vm->currentChatId();
    // The fresh conversation the controller starts with, plus the three restored rows.
    ASSERT_TRUE(test::waitUntil([&] { return vm->chats().size() == 4; }));
    // Below the fresh one, the one written in last first.
    EXPECT_EQ(listedIds(), QStringList({fresh, "3_interrupted", "2_named", "1_newest"}));
    const Chat* row = listed(QStringLiteral("2_named"));
    EXPECT_EQ(row->title, "Named by me");
    EXPECT_EQ(row->titleState, Chat::TitleState::manual);
    // A restored row has its title and title state but no messages in memory, yet messageCount
    // still reports the 2 that are stored and the row is not blank.
    EXPECT_TRUE(row->messages.isEmpty());
    EXPECT_EQ(row->messageCount(), 2);
    EXPECT_FALSE(row->isBlankChat());
    // Counts 1: the empty answer left by the killed run is not counted.
    EXPECT_EQ(listed(QStringLiteral("3_interrupted"))->messageCount(), 1);

    // A new conversation reuses the fresh one, never a restored one.
    vm->createNewChat(QString(), false);
    EXPECT_EQ(vm->currentChatId(), fresh);
    EXPECT_EQ(vm->chats().size(), 4);

    // Opening waits for the messages: the screen never shows it empty.
    vm->selectChat(QStringLiteral("1_newest"));
    EXPECT_EQ(vm->currentChatId(), fresh);
    ASSERT_TRUE(test::waitUntil([&] { return vm->currentChatId() == "1_newest"; }));
    ASSERT_EQ(vm->messages().size(), 2);
    EXPECT_EQ(vm->messages()[1].content, "first answer");
    // Once the messages are in memory, the row's storedMessageCount reads 0.
    EXPECT_EQ(listed(QStringLiteral("1_newest"))->storedMessageCount, 0);

    // The interrupted one ends with its question, nothing loading.
    vm->selectChat(QStringLiteral("3_interrupted"));
    ASSERT_TRUE(test::waitUntil([&] { return vm->currentChatId() == "3_interrupted"; }));
    ASSERT_EQ(vm->messages().size(), 1);
    EXPECT_EQ(vm->messages()[0].content, "cut off");
    // The empty answer is dropped on opening, so the conversation ends with its question and no
    // stream is started for it.
    EXPECT_FALSE(vm->isLoading());
    EXPECT_FALSE(vm->currentChat()->hasActiveStream);

    // Renamed and deleted without being read.
    vm->updateChatTitle(QStringLiteral("2_named"), QStringLiteral("Renamed unread"));
    EXPECT_TRUE(listed(QStringLiteral("2_named"))->needsLoading());
    std::optional<Chat> kept = stored(QStringLiteral("2_named"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title, "Renamed unread");
    EXPECT_EQ(kept->messages.size(), 2);
    vm->deleteChat(QStringLiteral("2_named"));
    // Deleting an unread conversation removes its record and leaves the others untouched.
    EXPECT_FALSE(stored(QStringLiteral("2_named")));
    EXPECT_TRUE(stored(QStringLiteral("1_newest")));
}

TEST_F(KeeperTest, AConversationWhoseRecordDoesNotReadLeavesTheListWithANotice)
{
    storeBefore({savedChat(QStringLiteral("1_good"), QStringLiteral("Good"), {said(MessageRole::user, "fine", 1)}),
                 savedChat(QStringLiteral("2_bad"), QStringLiteral("Bad"), {said(MessageRole::user, "broken", 2)})});
    {
        // Damage one record the way a bad write or another program might.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Replaces the record with JSON that holds only a numeric id, so that record can no longer
        // be read as a conversation.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE conversations SET record = '{\"id\": 5}' WHERE id = '2_bad'")));
        q.finish();
        db.close();
    }
    // Called after the connection object has gone out of scope, because Qt expects no QSqlDatabase
    // handle to remain when a connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));

    startApp(true);
    // Both rows are still listed after the damage; the failure only shows when the bad one is
    // opened.
    ASSERT_TRUE(test::waitUntil([&] { return vm->chats().size() == 3; }));
    vm->selectChat(QStringLiteral("2_bad"));
    // Trying to open it removes it from the list and sets a notice, rather than showing an empty
    // conversation.
    ASSERT_TRUE(test::waitUntil([&] { return !listed(QStringLiteral("2_bad")); }));
    EXPECT_TRUE(keeper->notice().contains("could not be read")) << keeper->notice().toStdString();
    vm->selectChat(QStringLiteral("1_good"));
    // The good record still opens with its message after the failure.
    ASSERT_TRUE(test::waitUntil([&] { return vm->currentChatId() == "1_good"; }));
    EXPECT_EQ(vm->messages().size(), 1);
}

TEST_F(KeeperTest, ADamagedFileIsSetAsideAndAFreshStoreUsed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The file holds bytes that are not an SQLite database.
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();

    startApp(true);
    ASSERT_TRUE(test::waitUntil([&] { return !keeper->notice().isEmpty(); }));
    // On start the unreadable file is detected, and the keeper reports the fixed notice for a
    // fresh store.
    EXPECT_EQ(keeper->notice(), HistoryStore::kFreshStoreNotice);
    const QStringList aside =
        QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("history.sqlite3.corrupt-*")});
    EXPECT_EQ(aside.size(), 1);
    vm->sendMessage(QStringLiteral("hello"));
    ASSERT_TRUE(answered());
    // The fresh store accepts writes made after the switch.
    EXPECT_TRUE(stored(vm->currentChatId()));
    keeper->dismissNotice();
    EXPECT_TRUE(keeper->notice().isEmpty());
}

TEST_F(KeeperTest, TheSwitch)
{
    // Turned on: what is open is kept, and what a run before kept is listed.
    storeBefore({savedChat(QStringLiteral("1_old"), QStringLiteral("Old"), {said(MessageRole::user, "old", 1)})});
    startApp(false);
    vm->sendMessage(QStringLiteral("hello"));
    ASSERT_TRUE(answered());
    const QString open = vm->currentChatId();
    // With saving off the record planted earlier is not listed; only the open conversation is.
    EXPECT_EQ(vm->chats().size(), 1);
    QSignalSpy saving(keeper.get(), &ChatHistoryKeeper::savingChanged);
    keeper->startSaving();
    // startSaving emits savingChanged once and writes the setting back as on.
    EXPECT_EQ(saving.size(), 1);
    EXPECT_TRUE(env.store.boolValue(SettingsManager::kSaveHistoryKey).value_or(false));
    // Turning saving on lists the planted conversation and stores the one already open.
    ASSERT_TRUE(test::waitUntil([&] { return vm->chats().size() == 2; }));
    EXPECT_TRUE(stored(open));

    // Off, keeping the file: nothing more is written, and what is listed
    // can still be opened.
    keeper->stopSaving(false);
    EXPECT_FALSE(keeper->isSaving());
    vm->updateChatTitle(open, QStringLiteral("Not kept"));
    // With saving off the rename reaches only memory; the file still has the earlier title.
    EXPECT_NE(stored(open)->title, "Not kept");
    // A row listed from the file still opens while saving is off, because the file was kept.
    vm->selectChat(QStringLiteral("1_old"));
    ASSERT_TRUE(test::waitUntil([&] { return vm->currentChatId() == "1_old"; }));
    EXPECT_EQ(vm->messages().size(), 1);
    EXPECT_TRUE(QFile::exists(path));

    // On again, then off deleting: the files go, and so do the conversations
    // listed but never opened; those in memory stay for this run.
    storeBefore({savedChat(QStringLiteral("0_unread"), QStringLiteral("Unread"), {said(MessageRole::user, "x", 2)})});
    keeper->startSaving();
    ASSERT_TRUE(test::waitUntil([&] { return listed(QStringLiteral("0_unread")); }));
    // Deleting removes the file and its -wal companion, drops rows that were never read, keeps
    // conversations already in memory and releases the store.
    keeper->stopSaving(true);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    EXPECT_FALSE(listed(QStringLiteral("0_unread")));
    EXPECT_TRUE(listed(open));
    EXPECT_TRUE(listed(QStringLiteral("1_old")));
    EXPECT_EQ(keeper->store(), nullptr);

    // "Delete Saved Conversations…" with saving on: a fresh file holds only
    // what is written afterwards.
    keeper->startSaving();
    // Turning on again writes the open conversation into a new file.
    EXPECT_TRUE(stored(open));
    keeper->deleteSaved();
    EXPECT_TRUE(keeper->isSaving());
    // deleteSaved removes the file but leaves saving on; the next write creates a new file.
    EXPECT_FALSE(QFile::exists(path));
    vm->createNewChat(QString(), false);
    vm->sendMessage(QStringLiteral("after"));
    ASSERT_TRUE(answered());
    EXPECT_TRUE(stored(vm->currentChatId()));
    // The open conversation was not written again after the delete, so only the new one is stored.
    EXPECT_FALSE(stored(open));
}

TEST_F(KeeperTest, ExportsTheWholeConversationReadingItFirstWhenNeeded)
{
    storeBefore({savedChat(QStringLiteral("1_saved"), QStringLiteral("Trip: notes/plans"),
                           {said(MessageRole::user, "Where to?", 1), said(MessageRole::assistant, "**Lisbon**", 2)})});
    startApp(true);
    ASSERT_TRUE(test::waitUntil([&] { return vm->chats().size() == 2; }));
    // The title becomes the file name with its ':' and '/' no longer in it, followed by the
    // extension for the format.
    EXPECT_EQ(keeper->suggestedFileName(QStringLiteral("1_saved"), QStringLiteral("markdown")), "Trip notes plans.md");
    // The suggested URL is a local file path that ends with the same name.
    EXPECT_TRUE(keeper->suggestedFileUrl(QStringLiteral("1_saved"), QStringLiteral("json"))
                    .toLocalFile()
                    .endsWith("/Trip notes plans.json"));

    QSignalSpy exported(keeper.get(), &ChatHistoryKeeper::exported);
    const QString json = env.dir.filePath(QStringLiteral("out/unread.json"));
    QDir().mkpath(QFileInfo(json).absolutePath());
    // The conversation has not been read yet, so the export reads it first and finishes later; the
    // test waits for the signal.
    keeper->exportChat(QStringLiteral("1_saved"), QStringLiteral("json"), QUrl::fromLocalFile(json));
    ASSERT_TRUE(test::waitUntil([&] { return exported.size() == 1; }));
    QFile jsonFile(json);
    ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
    const QByteArray record = jsonFile.readAll();
    // The JSON export is a history record, and decoding it gives back both messages and the title
    // unchanged.
    const Chat back = HistoryRecord::decode(record.toStdString());
    EXPECT_EQ(back.messages.size(), 2);
    EXPECT_EQ(back.title, "Trip: notes/plans");
    // Exporting read it without opening it.
    EXPECT_TRUE(listed(QStringLiteral("1_saved"))->needsLoading());

    // An open conversation, with saving off: from memory.
    keeper->stopSaving(false);
    vm->sendMessage(QStringLiteral("hello"));
    ASSERT_TRUE(answered());
    const QString md = env.dir.filePath(QStringLiteral("out/open.md"));
    keeper->exportChat(vm->currentChatId(), QStringLiteral("markdown"), QUrl::fromLocalFile(md));
    ASSERT_EQ(exported.size(), 2);
    QFile mdFile(md);
    ASSERT_TRUE(mdFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(mdFile.readAll());
    // The markdown starts with the title as a heading, then a heading for each speaker.
    EXPECT_TRUE(text.startsWith("# " + vm->currentChatTitle() + "\n\n## You\n\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("## Assistant"));
    EXPECT_TRUE(text.contains(vm->messages()[1].content.left(40)));

    // A file that cannot be written: one sentence, nothing else.
    keeper->exportChat(vm->currentChatId(), QStringLiteral("markdown"),
                       QUrl::fromLocalFile(env.dir.filePath(QStringLiteral("missing/folder/x.md"))));
    EXPECT_EQ(exported.size(), 2);
    EXPECT_TRUE(keeper->notice().startsWith("The conversation could not be exported: "))
        << keeper->notice().toStdString();
}

TEST_F(KeeperTest, ASearchHitInAnotherVersionOpensThePathThatHoldsIt)
{
    // An answer regenerated: the first one ("tide tables") is kept out of sight.
    Chat tree = savedChat(
        QStringLiteral("1_tree"), QStringLiteral("Tides"),
        {said(MessageRole::user, "When is high water?", 1), said(MessageRole::assistant, "See the tide tables.", 2)});
    // Sets the first answer aside as a hidden version; the answer appended next is the one shown.
    ChatVersions::setAside(tree, 1);
    tree.messages.append(said(MessageRole::assistant, "At noon today.", 3));
    const Chat plain =
        savedChat(QStringLiteral("2_plain"), QStringLiteral("Plain"), {said(MessageRole::user, "Hello there", 4)});
    storeBefore({tree, plain});
    startApp(true);
    ASSERT_TRUE(test::waitUntil([&] { return vm->chats().size() == 3; }));

    QSignalSpy checked(keeper.get(), &ChatHistoryKeeper::otherVersionsChecked);
    // Both checks report through one signal whose arguments are the id and whether other versions
    // exist.
    keeper->checkOtherVersions(QStringLiteral("1_tree"));  // read first: it was never opened
    keeper->checkOtherVersions(QStringLiteral("2_plain"));
    ASSERT_TRUE(test::waitUntil([&] { return checked.size() == 2; }));
    QSet<QString> withVersions;
    for (const auto& args : checked)
        if (args.at(1).toBool())
            withVersions.insert(args.at(0).toString());
    // Only the conversation with a set-aside answer reports other versions.
    EXPECT_EQ(withVersions, QSet<QString>{QStringLiteral("1_tree")});

    QList<HistorySearchHit> hits;
    keeper->search(QStringLiteral("tables"),
                   [&](const QString&, const QList<HistorySearchHit>& found) { hits = found; });
    ASSERT_TRUE(test::waitUntil([&] { return !hits.isEmpty(); }));
    // The hit is on m2, the answer that was set aside, not the one shown.
    EXPECT_EQ(hits[0].messageId, "m2");

    // Unread: opened once read, on the hit's version.
    vm->openChat(hits[0].id, hits[0].messageId);
    ASSERT_TRUE(test::waitUntil([&] { return vm->currentChatId() == "1_tree"; }));
    ASSERT_EQ(vm->messages().size(), 2);
    EXPECT_EQ(vm->messages()[1].content, "See the tide tables.");

    // Already read, after the other version was shown again: at once.
    vm->showVersion(1, 1);
    ASSERT_EQ(vm->messages()[1].content, "At noon today.");
    vm->selectChat(QStringLiteral("2_plain"));
    ASSERT_TRUE(test::waitUntil([&] { return vm->currentChatId() == "2_plain"; }));
    // Already in memory, so opening on m2 switches conversation and version at once, with no
    // waiting.
    vm->openChat(QStringLiteral("1_tree"), QStringLiteral("m2"));
    EXPECT_EQ(vm->currentChatId(), "1_tree");
    EXPECT_EQ(vm->messages()[1].content, "See the tide tables.");
    // Which version shows is kept.
    EXPECT_EQ(stored(QStringLiteral("1_tree"))->messages[1].id, "m2");

    // The menu's export of every version.
    QSignalSpy exported(keeper.get(), &ChatHistoryKeeper::exported);
    const QString md = env.dir.filePath(QStringLiteral("all.md"));
    // This format writes every version; the heading counts versions and gives the message number.
    keeper->exportChat(QStringLiteral("1_tree"), QStringLiteral("markdownAllVersions"), QUrl::fromLocalFile(md));
    ASSERT_EQ(exported.size(), 1);
    QFile file(md);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("\n\n# Version 2 of 2 of message 2\n\n## Assistant\n\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("At noon today."));
    // Every markdown format suggests the .md extension.
    EXPECT_EQ(keeper->suggestedFileName(QStringLiteral("1_tree"), QStringLiteral("markdownAllVersions")), "Tides.md");
}
