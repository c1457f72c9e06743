// The main thread's side of the saved conversations: work handed to the
// store's own thread, results back on the main thread, notices for the window.
#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"

#include "HistoryTestData.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace quorvel;
using namespace quorvel::historytest;

namespace {
// Runs the event loop until done() holds (at most a few seconds).
template <typename F> bool waitUntil(F done)
{
    // Each pass lets `qWait` run the event loop for 10 ms, so queued callbacks and signals get
    // delivered. The wait is capped at 500 passes, about five seconds, so a callback that never
    // arrives fails the test instead of hanging it.
    for (int i = 0; i < 500 && !done(); ++i)
        QTest::qWait(10);
    // Checking once more after the loop counts a condition that became true during the last wait.
    return done();
}
}  // namespace

// Saves, a listing, a load, a burst of searches and a removal all go through one store. Every
// callback is expected on the main thread.
TEST(HistoryStore, HandsWorkToItsThreadAndAnswersOnTheMainThread)
{
    QTemporaryDir dir;
    // The `data` folder does not exist yet. The listing below still succeeds with no notice, so
    // the store copes with a missing parent folder.
    const QString path = dir.filePath("data/history.sqlite3");
    const Chat first = longChat("1_first", 50, 1);
    Chat second = longChat("2_second", 10, 2);
    {
        // The store lives in an inner scope so its destructor runs before the file is opened
        // directly through `HistoryDatabase`.
        HistoryStore store(path);
        QSignalSpy notices(&store, &HistoryStore::notice);
        store.save(first);
        // Of the saves still waiting, the last one counts.
        for (int i = 0; i < 5; ++i) {
            second.title = QStringLiteral("Title %1").arg(i);
            store.save(second);
        }
        // Flushing comes before reading back, so the listing below sees both conversations.
        store.flush();

        // The optional stays empty until the callback runs, which gives `waitUntil` something to
        // watch.
        std::optional<HistoryResult<QList<HistoryRow>>> rows;
        store.listRows([&](const auto& r) {
            // The callback must run on the application's thread, not the store's, so code
            // answering it can touch the window directly.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            rows = r;
        });
        ASSERT_TRUE(waitUntil([&] { return rows.has_value(); }));
        ASSERT_TRUE(rows->ok());
        ASSERT_EQ(rows->value().size(), 2);
        // Five saves of the same conversation were queued with titles 0 to 4. Only the last title,
        // "Title 4", reaches the stored row.
        EXPECT_EQ(rows->value()[1].title, "Title 4");

        std::optional<HistoryResult<Chat>> loaded;
        store.load(first.id, [&](const auto& c) { loaded = c; });
        ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
        EXPECT_EQ(loaded->value(), first);

        // A newer search replaces an older one: only the last typed answers.
        QStringList answered;
        for (const char* typed : {"m", "mo", "mod", "model"})
            store.search(typed, [&](const QString& text, const auto& hits) {
                EXPECT_TRUE(hits.ok());
                answered << text;
            });
        ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty(); }));
        // Waiting a little longer gives late answers for "m", "mo" or "mod" time to arrive, so the
        // next check would catch them.
        QTest::qWait(50);
        EXPECT_EQ(answered, QStringList{"model"});

        // The outer optional records that the callback ran. An empty inner optional means the
        // removal reported no error.
        std::optional<std::optional<HistoryError>> removed;
        store.remove(first.id, [&](const auto& e) { removed = e; });
        ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
        EXPECT_FALSE(removed->has_value());
        EXPECT_TRUE(notices.isEmpty());
        // Quitting finishes the queued writes.
        store.save(longChat("3_third", 5, 3));
    }
    HistoryDatabase db(path);
    ASSERT_TRUE(db.open().ok());
    // Two rows remain: the second conversation and the third one saved just before the store went
    // away. The first was removed.
    EXPECT_EQ(db.listRows().value().size(), 2);
    EXPECT_TRUE(db.contains("3_third").value());
}

// A file that is not a database stands in the store's place. The store is expected to set it
// aside, start fresh and say so once.
TEST(HistoryStore, ADamagedFileGivesTheNoticeAndAFreshStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite3");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 5000 bytes of one repeated value give the file a size but no valid database content.
        f.write(QByteArray(5000, '\x7f'));
    }
    HistoryStore store(path);
    // The spies are attached after construction and still see the notice, so the notice is emitted
    // later through the event loop rather than inside the constructor.
    QSignalSpy notices(&store, &HistoryStore::notice);
    QSignalSpy replaced(&store, &HistoryStore::storeReplaced);
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices.first().first().toString(),
              QString("Saved conversations could not be read; a fresh store was started."));
    ASSERT_EQ(replaced.size(), 1);
    // The signal's first argument is a path, and a file exists there after the store was replaced.
    EXPECT_TRUE(QFile::exists(replaced.first().first().toString()));
    // The fresh store must accept and return a conversation like any other.
    store.save(richChat());
    store.flush();
    std::optional<HistoryResult<Chat>> loaded;
    store.load(richChat().id, [&](const auto& c) { loaded = c; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
    EXPECT_TRUE(loaded->ok());
}

// Every save fails here, yet there is only one notice, a listing that reports failure, and a
// recorded last error.
TEST(HistoryStore, AStoreThatCannotOpenSaysSoOnceAndNothingBreaks)
{
    QTemporaryDir dir;
    // A plain file named `file` makes `file/history.sqlite3` impossible to create, because its
    // parent is not a folder.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    HistoryStore store(dir.filePath("file/history.sqlite3"));
    QSignalSpy notices(&store, &HistoryStore::notice);
    for (int i = 0; i < 3; ++i)
        store.save(longChat(QString("c%1").arg(i), 4, i));
    store.flush();
    std::optional<HistoryResult<QList<HistoryRow>>> rows;
    store.listRows([&](const auto& r) { rows = r; });
    ASSERT_TRUE(waitUntil([&] { return rows.has_value(); }));
    EXPECT_FALSE(rows->ok());
    // Three failed saves and a failed listing still produce a single notice.
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(store.lastError().has_value());
}

// After `closeAndDeleteFiles`, later saves must not bring back the database or the two companion
// files that SQLite uses in WAL mode.
TEST(HistoryStore, DeletingTheFilesLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite3");
    HistoryStore store(path);
    store.save(richChat());
    store.flush();
    ASSERT_TRUE(QFile::exists(path));
    // `std::nullopt` here means the deletion reported no error.
    EXPECT_EQ(store.closeAndDeleteFiles(), std::nullopt);
    // A save after deletion is still accepted, but the files must stay gone once it is flushed.
    store.save(richChat());
    store.flush();
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(path + suffix)) << suffix;
}
