// The saved-conversation file: records read back whole, the list order,
// search, and what happens to damaged files and failing disks.
#include "history/HistoryDatabase.h"
#include "history/HistoryRecord.h"
#include "models/ChatVersions.h"

#include "HistoryTestData.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::historytest;

namespace {

// Returns only the permission bits, for example 0600. A path that cannot be stat'ed gives 0, which
// matches none of the expected modes.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Creates or overwrites the file. An ASSERT here ends only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing or unreadable file reads as an empty array, so a before-and-after comparison still
// works when the file never existed.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the ids in the order the store returned them, so the comparisons check ordering as well as
// membership.
QStringList ids(const QList<HistoryRow>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.id;
    return out;
}

QStringList ids(const QList<HistorySearchHit>& hits)
{
    QStringList out;
    for (const auto& h : hits)
        out << h.id;
    return out;
}

// Runs SQL on the file behind the store's back, as damage or another
// program would.
void tamper(const QString& path, const QString& sql)
{
    // The inner scope destroys the connection and query handles before removeDatabase runs, which
    // Qt needs in order to drop a named connection.
    const QString name = QStringLiteral("tamper");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// Reads the raw record column directly. A missing row or a failed open gives an empty string.
QString storedRecord(const QString& path, const QString& id)
{
    const QString name = QStringLiteral("peek");
    QString record;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.prepare("SELECT record FROM conversations WHERE id = ?");
        q.addBindValue(id);
        if (q.exec() && q.next())
            record = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return record;
}

}  // namespace

TEST(HistoryDatabase, RecordsReadBackWholeAndPrivate)
{
    QTemporaryDir dir;
    // The parent folders do not exist yet. Open is expected to create both of them with mode 0700.
    const QString path = dir.filePath("new/folder/history.sqlite3");
    const Chat rich = richChat();
    const Chat plain = chat("8264999999998_b", "Plain", {message(MessageRole::user, "Hi", 1)});
    {
        HistoryDatabase db(path);
        auto opened = db.open();
        ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
        // created is true here because no file existed before open.
        EXPECT_TRUE(opened.value().created);
        EXPECT_EQ(db.save(rich, at(100)), std::nullopt);
        EXPECT_EQ(db.save(plain, at(101)), std::nullopt);
        // The database file and its -wal and -shm side files are all readable and writable by the
        // owner only.
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(path + "-wal"), 0600u);
        EXPECT_EQ(modeOf(path + "-shm"), 0600u);
        EXPECT_EQ(modeOf(dir.filePath("new")), 0700u);
        EXPECT_EQ(modeOf(dir.filePath("new/folder")), 0700u);
    }
    HistoryDatabase db(path);
    ASSERT_TRUE(db.open().ok());
    const auto loaded = db.load(rich.id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().description.toStdString();
    // Equality is checked both as objects and as JSON, so a field that operator== ignores still
    // has to survive in the JSON form.
    EXPECT_EQ(loaded.value(), rich);
    EXPECT_EQ(Json(loaded.value()), Json(rich));
    // The stored form is the record's own JSON.
    EXPECT_EQ(storedRecord(path, rich.id), QString::fromStdString(Json(rich).dump()));
    const auto rows = db.listRows();
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 2);
    // Its last message is newer than the other conversation's.
    const HistoryRow& row = rows->at(0);
    EXPECT_EQ(row.id, rich.id);
    EXPECT_EQ(row.title, "Files compared");
    EXPECT_EQ(row.titleState, Chat::TitleState::generated);
    EXPECT_EQ(row.createdAt, rich.createdAt);
    // updatedAt is the last message's time, not the save instant at(100) passed to save.
    EXPECT_EQ(row.updatedAt, rich.messages.last().timestamp);
    EXPECT_EQ(row.messageCount, 4);
    // An unknown id gives an error value of kind notFound rather than an empty chat.
    EXPECT_EQ(db.load("missing").error().kind, HistoryError::Kind::notFound);
}

TEST(HistoryDatabase, ListIsNewestFirstByIdAndSavesReplace)
{
    QTemporaryDir dir;
    HistoryDatabase db(dir.filePath("h.sqlite3"));
    ASSERT_TRUE(db.open().ok());
    // Identifiers count down with time: ascending id is newest first.
    const QString older = Chat::generateReverseId(1'700'000'000'000);
    const QString newer = Chat::generateReverseId(1'700'000'100'000);
    const QString newest = Chat::generateReverseId(1'700'000'200'000);
    for (const QString& id : {older, newest, newer})
        ASSERT_EQ(db.save(chat(id, "T " + id.left(4), {message(MessageRole::user, "x", 1)})), std::nullopt);
    EXPECT_EQ(ids(db.listRows().value()), (QStringList{newest, newer, older}));

    // A later save of the same conversation replaces it, title and search too.
    Chat renamed = chat(newer, "Renamed by hand", {message(MessageRole::user, "zebra crossing", 1)});
    renamed.titleState = Chat::TitleState::manual;
    ASSERT_EQ(db.save(renamed, at(500)), std::nullopt);
    const auto rows = db.listRows().value();
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].title, "Renamed by hand");
    EXPECT_EQ(rows[1].titleState, Chat::TitleState::manual);
    EXPECT_EQ(rows[1].updatedAt, at(1)) << "its messages' time, not the save's";
    EXPECT_EQ(ids(db.search("zebra").value()), QStringList{newer});
    // The old text x no longer matches this conversation, whatever the other rows match.
    EXPECT_TRUE(db.search("x").value().isEmpty() || !ids(db.search("x").value()).contains(newer));

    // remove reports whether a row was there: true the first time, false once it is gone. Search
    // forgets the conversation as well.
    EXPECT_EQ(db.remove(newer).value(), true);
    EXPECT_EQ(db.remove(newer).value(), false);
    EXPECT_TRUE(db.search("zebra").value().isEmpty());
    EXPECT_EQ(ids(db.listRows().value()), (QStringList{newest, older}));
    // removeAll, like save, returns nullopt on success.
    EXPECT_EQ(db.removeAll(), std::nullopt);
    EXPECT_TRUE(db.listRows().value().isEmpty());
    EXPECT_TRUE(db.search("T").value().isEmpty());
}

TEST(HistoryDatabase, InterruptedAnswersReadBackAtRest)
{
    QTemporaryDir dir;
    HistoryDatabase db(dir.filePath("h.sqlite3"));
    ASSERT_TRUE(db.open().ok());

    // Sent, then killed before any text arrived.
    Chat sent = chat("1_sent", "Untitled", {message(MessageRole::user, "Tell me a story", 1)});
    // An empty answer that is still thinking and searching, in a chat saved while streaming.
    Message placeholder = message(MessageRole::assistant, "", 2);
    placeholder.isThinking = true;
    placeholder.webSearchState = WebSearchState{QStringLiteral("q"), WebSearchStatus::searching, {}, std::nullopt};
    sent.messages.append(placeholder);
    sent.hasActiveStream = true;
    ASSERT_EQ(db.save(sent), std::nullopt);
    const Chat back = db.load(sent.id).value();
    // On load, the empty assistant placeholder is dropped and hasActiveStream is cleared. The
    // listed count also drops to 1.
    ASSERT_EQ(back.messages.size(), 1);
    EXPECT_EQ(back.messages.last().role, MessageRole::user);
    EXPECT_FALSE(back.hasActiveStream);
    EXPECT_EQ(db.listRows().value().first().messageCount, 1);

    // Saved with part of its answer: the part stays, nothing is streaming.
    Chat partial = chat("2_partial", "Untitled", {message(MessageRole::user, "Go", 1)});
    Message half = message(MessageRole::assistant, "Once upon", 2);
    half.isStreaming = true;
    half.isThinking = true;
    half.webSearchState = WebSearchState{QStringLiteral("q"), WebSearchStatus::searching, {}, std::nullopt};
    half.urlFetches = {{QStringLiteral("f"), QStringLiteral("https://a.b"), URLFetchStatus::fetching}};
    partial.messages.append(half);
    partial.hasActiveStream = true;
    ASSERT_EQ(db.save(partial), std::nullopt);
    const Message readBack = db.load(partial.id).value().messages.last();
    EXPECT_EQ(readBack.content, "Once upon");
    EXPECT_FALSE(readBack.isStreaming);
    EXPECT_FALSE(readBack.isThinking);
    // In-progress search and fetch statuses read back as failed, and the streaming and thinking
    // flags read back as false.
    EXPECT_EQ(readBack.webSearchState->status, WebSearchStatus::failed);
    EXPECT_EQ(readBack.urlFetches.first().status, URLFetchStatus::failed);
    // Still arriving when it was kept: read back, it says it was cut off.
    EXPECT_EQ(readBack.endReason, MessageEndReason::interrupted);
    // In the sent chat, the last message read back is the user's, and it carries no end reason.
    EXPECT_FALSE(db.load(sent.id).value().messages.last().endReason);
    // Kept again once it ended, it no longer does.
    partial.hasActiveStream = false;
    partial.messages.last().content = "Once upon a time.";
    ASSERT_EQ(db.save(partial), std::nullopt);
    // The end reason follows the latest save's flag: saving again with hasActiveStream cleared
    // removes it.
    EXPECT_FALSE(db.load(partial.id).value().messages.last().endReason);

    // An answer that failed before any text keeps its error, and says no more.
    Chat failed = chat("3_failed", "Untitled", {message(MessageRole::user, "Go", 1)});
    Message error = message(MessageRole::assistant, "", 2);
    error.streamError = QStringLiteral("Invalid API key.");
    failed.messages.append(error);
    failed.hasActiveStream = true;
    // An empty answer that holds a stream error is kept, unlike the empty placeholder, so both
    // messages come back.
    ASSERT_EQ(db.save(failed), std::nullopt);
    EXPECT_EQ(db.load(failed.id).value().messages.size(), 2);
    EXPECT_FALSE(db.load(failed.id).value().messages.last().endReason);

    // Still arriving in a version the user switched away from: kept the
    // same way there, and one with nothing yet is not kept at all.
    for (const QString& text : {QStringLiteral("Harbours, once"), QString()}) {
        Chat away = versionedChat(QStringLiteral("4_away"));
        Message arriving = message(MessageRole::assistant, text, 8);
        arriving.isStreaming = true;
        arriving.parentId = QStringLiteral("m6");
        away.otherVersions.append(arriving);
        away.hasActiveStream = true;
        ASSERT_EQ(db.save(away), std::nullopt);
        const Chat kept = db.load(away.id).value();
        const Message* m8 = ChatVersions::find(kept, QStringLiteral("m8"));
        if (text.isEmpty()) {
            EXPECT_FALSE(m8);
            EXPECT_EQ(kept, versionedChat(QStringLiteral("4_away")));
            continue;
        }
        ASSERT_TRUE(m8);
        EXPECT_EQ(m8->content, text);
        EXPECT_FALSE(m8->isStreaming);
        EXPECT_EQ(m8->endReason, MessageEndReason::interrupted);
        EXPECT_FALSE(kept.messages.last().endReason) << "the shown answer had ended";
    }
}

TEST(HistoryDatabase, ListIsByLastActivityWhichOnlyNewMessagesChange)
{
    QTemporaryDir dir;
    HistoryDatabase db(dir.filePath("h.sqlite3"));
    ASSERT_TRUE(db.open().ok());
    // Started in this order, each written in a second after it began.
    Chat first = chat(Chat::generateReverseId(1'700'000'000'000), "First", {message(MessageRole::user, "a", 1)}, 0);
    const Chat second = chat(Chat::generateReverseId(1'700'000'100'000), "Second", {message(MessageRole::user, "b", 11)}, 10);
    const Chat third = chat(Chat::generateReverseId(1'700'000'200'000), "Third", {message(MessageRole::user, "c", 21)}, 20);
    for (const Chat& c : {first, second, third})
        ASSERT_EQ(db.save(c, at(1000)), std::nullopt);
    EXPECT_EQ(ids(db.listRows().value()), (QStringList{third.id, second.id, first.id}));

    // The oldest written in again: first, with that message's time.
    first.messages.append(message(MessageRole::assistant, "later", 30));
    ASSERT_EQ(db.save(first, at(1001)), std::nullopt);
    // A new title, saved later, moves nothing.
    Chat renamed = second;
    renamed.title = "Second, renamed";
    // The rename saved at a later instant adds no message, so the second chat keeps updatedAt 11
    // and stays last.
    ASSERT_EQ(db.save(renamed, at(2000)), std::nullopt);
    const auto rows = db.listRows().value();
    EXPECT_EQ(ids(rows), (QStringList{first.id, third.id, second.id}));
    EXPECT_EQ(rows[0].updatedAt, at(30));
    EXPECT_EQ(rows[2].updatedAt, at(11));
    EXPECT_EQ(rows[2].createdAt, at(10));
}

TEST(HistoryDatabase, SearchFindsWordBeginningsWhateverTheirCaseAndAccents)
{
    QTemporaryDir dir;
    HistoryDatabase db(dir.filePath("h.sqlite3"));
    ASSERT_TRUE(db.open().ok());
    // Fifty-five characters repeated 40 times give 2200 characters of filler. That puts the match
    // far from the start, so the snippet must be cut around it.
    const QString filler = QString("Nothing much happens in this part of the conversation. ").repeated(40);
    ASSERT_EQ(db.save(chat("1_coffee", "Morning drinks",
                           {message(MessageRole::user, "Where is the best CAFE in town?", 1),
                            message(MessageRole::assistant, filler + "Try the Café Crème on the corner.", 2)})),
              std::nullopt);
    ASSERT_EQ(db.save(chat("2_zebra", "Zebra facts", {message(MessageRole::user, "Stripes?", 1)})), std::nullopt);
    ASSERT_EQ(db.save(chat("3_mention", "Animals",
                           {message(MessageRole::user, filler + "a zebra once " + filler, 1),
                            message(MessageRole::assistant,
                                    "See [1](#cite-1~https://zoo.example/zebra~Zoo%20Page) for more.", 2)})),
              std::nullopt);

    struct Case {
        const char* typed;
        QStringList expected;
    };
    // Each row holds the typed text and the ids expected, in order. Empty or blank text gives no
    // hits rather than listing everything. 3_mention has its zebra only in the body and inside a
    // link.
    const Case cases[] = {
        {"caf", {"1_coffee"}},                // a prefix
        {"café", {"1_coffee"}},               // accents and case are ignored both ways
        {"CAFÉ crè", {"1_coffee"}},           // every word must match
        {"cafe zebra", {}},                   // ... in the same conversation
        {"drinks", {"1_coffee"}},             // the title alone
        {"zebra", {"2_zebra", "3_mention"}},  // a title match ranks first
        {"cite", {}},                         // link syntax is not text
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        const auto hits = db.search(QString::fromUtf8(c.typed));
        ASSERT_TRUE(hits.ok()) << c.typed;
        EXPECT_EQ(ids(hits.value()), c.expected) << c.typed;
    }

    // The snippet is one line around the first match, the match marked.
    const HistorySearchHit hit = db.search("creme").value().first();
    EXPECT_EQ(hit.title, "Morning drinks");
    EXPECT_TRUE(hit.snippet.startsWith(u'…')) << hit.snippet.toStdString();
    EXPECT_FALSE(hit.snippet.contains(u'\n'));
    ASSERT_EQ(hit.highlights.size(), 1);
    EXPECT_EQ(hit.snippet.mid(hit.highlights[0].start, hit.highlights[0].length), QString("Crème"));
    // The snippet is capped at 150 characters.
    EXPECT_LE(hit.snippet.size(), 150);
    // A title match shows the conversation's first words; citations show as [N].
    EXPECT_EQ(db.search("drinks").value().first().snippet.left(16), QString("Where is the bes"));
    EXPECT_TRUE(db.search("more").value().first().snippet.contains("See [1] for more."));

    // Whatever the search syntax typed, the answer is hits or none, never an error.
    for (const char* typed : {"\"zebra", "NEAR(", "*", "zebra*", "AND OR NOT", "title:zebra", "^zebra", "(", "\"\"",
                              "-zebra", "zebra + ", "{title}: x", "'; DROP TABLE conversations; --"}) {
        // Quotes, parentheses, wildcards, boolean words, column-style prefixes and a statement
        // fragment must each come back ok.
        const auto hits = db.search(QString::fromUtf8(typed));
        ASSERT_TRUE(hits.ok()) << typed << ": " << hits.error().description.toStdString();
    }
    // A stray opening quote is taken as plain text, so it finds the same two zebra conversations.
    EXPECT_EQ(ids(db.search("\"zebra").value()), (QStringList{"2_zebra", "3_mention"}));
    // The statement fragment removed nothing: all three rows remain.
    EXPECT_EQ(db.listRows().value().size(), 3);
}

TEST(HistoryDatabase, EveryVersionIsKeptAndFoundWithTheMessageItIsIn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite3");
    const Chat tree = versionedChat();
    {
        HistoryDatabase db(path);
        ASSERT_TRUE(db.open().ok());
        ASSERT_EQ(db.save(tree), std::nullopt);
        ASSERT_EQ(db.save(chat("2_plain", "Lakes", {message(MessageRole::user, "Lakes and ponds", 1)})), std::nullopt);
    }
    HistoryDatabase db(path);
    ASSERT_TRUE(db.open().ok());
    const auto loaded = db.load(tree.id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().description.toStdString();
    EXPECT_EQ(loaded.value(), tree);
    // The three set-aside messages are m2, m4 and m5. The first keeps gpt-4.1, the model that
    // wrote it.
    EXPECT_EQ(loaded->otherVersions.size(), 3);
    EXPECT_EQ(loaded->otherVersions[0].model, QString("gpt-4.1"));
    EXPECT_EQ(db.listRows().value().at(0).messageCount, 4) << "the list counts the shown path";

    struct Case {
        const char* typed;
        const char* chatId;
        const char* messageId;
    };
    // Each row names the conversation to look for among the hits and the message id that hit
    // should point at. A conversation without versions reports an empty message id.
    const Case cases[] = {
        {"harbours", "8264999999997_v", "m6"},        // shown, in a conversation with versions
        {"pulls", "8264999999997_v", "m2"},           // only in a version not shown
        {"moon pulls", "8264999999997_v", "m2"},      // the message with every word, not the first "moon"
        {"lakes harbours", "8264999999997_v", "m6"},  // no message has both: the first match
        {"ponds", "2_plain", ""},                     // a conversation with one path
    };
    for (const Case& c : cases) {
        const auto hits = db.search(QString::fromUtf8(c.typed));
        ASSERT_TRUE(hits.ok()) << c.typed;
        // Other conversations may appear among the hits, so the row's conversation is looked up by
        // id rather than taken first.
        const auto it = std::find_if(hits->cbegin(), hits->cend(),
                                     [&c](const HistorySearchHit& h) { return h.id == QLatin1String(c.chatId); });
        ASSERT_NE(it, hits->cend()) << c.typed;
        EXPECT_EQ(it->messageId, QString::fromUtf8(c.messageId)) << c.typed;
    }
    // The snippet starts at the version the match is in.
    EXPECT_EQ(db.search("tiny").value().first().snippet, QString("Lakes have tiny tides."));
}

TEST(HistoryDatabase, AnOlderStoreIsUpgradedAndANewerOneLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite3");
    const Chat plain = chat("1_old", "Old", {message(MessageRole::user, "kept as it was", 1)});
    {
        HistoryDatabase db(path);
        ASSERT_TRUE(db.open().ok());
        ASSERT_EQ(db.save(plain), std::nullopt);
    }
    // A store as the first version left it: the same tables, version 1.
    tamper(path, "PRAGMA user_version = 1");
    {
        HistoryDatabase db(path);
        const auto opened = db.open();
        ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
        EXPECT_TRUE(opened->setAsidePath.isEmpty());
        EXPECT_EQ(db.load(plain.id).value(), plain);
        EXPECT_EQ(ids(db.search("kept").value()), QStringList{plain.id});
        // A conversation with versions saves after the upgrade. The check below then reads the
        // version number that the upgrade wrote.
        ASSERT_EQ(db.save(versionedChat()), std::nullopt);
    }
    {
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version"));
        check.setDatabaseName(path);
        ASSERT_TRUE(check.open());
        QSqlQuery q(check);
        ASSERT_TRUE(q.exec("PRAGMA user_version") && q.next());
        // Opening the store raised user_version to the current schema number, which is at least 2.
        EXPECT_EQ(q.value(0).toInt(), HistoryDatabase::kSchemaVersion);
        EXPECT_GE(HistoryDatabase::kSchemaVersion, 2);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("version"));

    // A store from a newer Quorvel is refused and never written.
    tamper(path, QStringLiteral("PRAGMA user_version = %1").arg(HistoryDatabase::kSchemaVersion + 1));
    // The bytes are read before opening so the test can show that the refused file was left
    // untouched.
    const QByteArray before = readFile(path);
    HistoryDatabase db(path);
    const auto opened = db.open();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, HistoryError::Kind::newerVersion);
    EXPECT_EQ(opened.error().description,
              "Saved conversations were written by a newer version of Quorvel and are left as they are.");
    // After a refused open the store stays closed, and save returns an error instead of writing.
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(db.save(plain).has_value());
    EXPECT_EQ(readFile(path), before);
    // No copy is set aside either: a newer store is not handled as a damaged one.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.corrupt-*"}).isEmpty());
}

TEST(HistoryDatabase, DamagedFilesAreSetAsideWithTheirLogAndAFreshStoreStarts)
{
    // Thirty characters repeated 200 times give 6000 bytes of text with no database header.
    const QByteArray garbage = QByteArray("this is not a database at all\n").repeated(200);
    struct Case {
        const char* name;
        std::function<void(const QString& path)> damage;
    };
    const Case cases[] = {
        {"garbage bytes", [&](const QString& path) { writeFile(path, garbage); }},
        {"garbage with a log",
         [&](const QString& path) {
             writeFile(path, garbage);
             writeFile(path + "-wal", "log");
             writeFile(path + "-shm", "shared");
         }},
        {"a truncated store",
         [&](const QString& path) {
             {
                 HistoryDatabase db(path);
                 ASSERT_TRUE(db.open().ok());
                 for (int i = 0; i < 20; ++i)
                     ASSERT_EQ(db.save(longChat(QString("c%1").arg(i), 30, i)), std::nullopt);
             }
             QFile f(path);
             // The file is cut to half its size after twenty long conversations were written to
             // it.
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        {"another program's database", [&](const QString& path) { tamper(path, "CREATE TABLE notes (x TEXT)"); }},
        {"a store with an extra trigger",
         [&](const QString& path) {
             {
                 HistoryDatabase db(path);
                 ASSERT_TRUE(db.open().ok());
             }
             // A store with the expected tables plus an added trigger is also handled as damaged.
             tamper(path, "CREATE TRIGGER t AFTER DELETE ON conversations BEGIN SELECT 1; END");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("history.sqlite3");
        c.damage(path);
        const QByteArray before = readFile(path);
        // Whether a -wal file existed decides whether -wal and -shm copies must appear beside the
        // set-aside file.
        const bool hadLog = QFile::exists(path + "-wal");

        HistoryDatabase db(path);
        const auto opened = db.open();
        ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
        const QString aside = opened.value().setAsidePath;
        // The damaged file is kept, byte for byte, under the path followed by .corrupt- and a
        // suffix. Open still succeeds with an empty store that accepts saves.
        ASSERT_TRUE(aside.startsWith(path + ".corrupt-")) << aside.toStdString();
        EXPECT_EQ(readFile(aside), before);
        EXPECT_EQ(QFile::exists(aside + "-wal"), hadLog);
        EXPECT_EQ(QFile::exists(aside + "-shm"), hadLog);
        EXPECT_TRUE(db.listRows().value().isEmpty());
        EXPECT_EQ(db.save(richChat()), std::nullopt);
        EXPECT_EQ(db.load(richChat().id).value(), richChat());
    }
}

TEST(HistoryDatabase, ARecordThatDoesNotDecodeIsReportedAndTheOthersLoad)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite3");
    {
        HistoryDatabase db(path);
        ASSERT_TRUE(db.open().ok());
        for (const char* id : {"1_good", "2_broken", "3_wrong", "4_good"})
            ASSERT_EQ(db.save(chat(id, "T", {message(MessageRole::user, "x", 1)})), std::nullopt);
    }
    // One row gets truncated JSON and another a title of the wrong type. Both stay in their rows.
    tamper(path, "UPDATE conversations SET record = '{\"id\": \"2_broken\", \"title\": ' WHERE id = '2_broken'");
    tamper(path, "UPDATE conversations SET record = '{\"id\": \"3_wrong\", \"title\": 5}' WHERE id = '3_wrong'");
    HistoryDatabase db(path);
    ASSERT_TRUE(db.open().ok());
    // listRows still returns all four rows, so listing does not depend on every record decoding.
    EXPECT_EQ(db.listRows().value().size(), 4);
    for (const char* id : {"2_broken", "3_wrong"}) {
        const auto loaded = db.load(id);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().kind, HistoryError::Kind::undecodable);
        // The error description names the id of the record that failed.
        EXPECT_TRUE(loaded.error().description.contains(id));
    }
    EXPECT_TRUE(db.load("1_good").ok());
    EXPECT_TRUE(db.load("4_good").ok());
    // It can still be deleted.
    EXPECT_EQ(db.remove("2_broken").value(), true);
}

TEST(HistoryDatabase, AStoreThatCannotBeCreatedGivesErrorValues)
{
    QTemporaryDir dir;
    // A plain file stands where a folder is needed, so the first path cannot be created.
    writeFile(dir.filePath("file"), "x");
    for (const QString& path :
         {dir.filePath("file/history.sqlite3"), QStringLiteral("/proc/quorvel/history.sqlite3")}) {
        HistoryDatabase db(path);
        const auto opened = db.open();
        ASSERT_FALSE(opened.ok());
        EXPECT_FALSE(opened.error().description.isEmpty());
        // After a failed open, every call gives an error value: save returns a filled optional,
        // and the others return a not-ok result.
        EXPECT_TRUE(db.save(richChat()).has_value());
        EXPECT_FALSE(db.listRows().ok());
        EXPECT_FALSE(db.search("x").ok());
        EXPECT_FALSE(db.load("x").ok());
    }
    if (::geteuid() != 0) {
        // A folder without write permission (root writes anyway).
        const QString locked = dir.filePath("locked");
        ASSERT_TRUE(QDir().mkpath(locked));
        ::chmod(QFile::encodeName(locked).constData(), 0500);
        // The folder has mode 0500, so it can be read and listed but no file can be made inside
        // it. The mode goes back to 0700 at the end.
        HistoryDatabase db(locked + "/history.sqlite3");
        const auto opened = db.open();
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, HistoryError::Kind::readOnly);
        ::chmod(QFile::encodeName(locked).constData(), 0700);
    }
}

TEST(HistoryDatabase, AFullDiskGivesAnErrorAndTheStoreGoesOn)
{
    QTemporaryDir dir;
    HistoryDatabase db(dir.filePath("h.sqlite3"));
    ASSERT_TRUE(db.open().ok());
    ASSERT_EQ(db.save(richChat()), std::nullopt);

    // No file of this process may grow past its size now.
    struct sigaction ignore {};
    struct sigaction previous {};
    // SIGXFSZ is ignored while the limit holds, so a write past the limit fails with an error
    // instead of ending the process. The previous handler and limit are put back right after the
    // save.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // The limit is the current log size plus 4096 bytes, far less than 200 messages of about 460
    // characters need.
    tight.rlim_cur = QFileInfo(dir.filePath("h.sqlite3-wal")).size() + 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const auto error = db.save(longChat("2_big", 200));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    // The failure comes back as a value whose description starts with a fixed sentence.
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->description.startsWith("Saved conversations could not be written"))
        << error->description.toStdString();
    // The failed save leaves the earlier conversation readable and no 2_big behind. The same save
    // succeeds once the limit is lifted, giving two rows.
    EXPECT_EQ(db.load(richChat().id).value(), richChat());
    EXPECT_FALSE(db.contains("2_big").value());
    EXPECT_EQ(db.save(longChat("2_big", 200)), std::nullopt);
    EXPECT_EQ(db.listRows().value().size(), 2);
}
