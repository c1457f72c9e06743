// The chunk list behind the streamed-answer view: refreshes become row
// insertions and removals around the chunks kept, so the view keeps the items
// of completed chunks; only the working chunk's row ever changes in place, the
// last time when it completes (its row and view then hold the completed block).
#include "content/ChunkListModel.h"
#include "listmodels/MessageListModel.h"
#include "streaming/StreamingMarkdownChunker.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

namespace quorvel {
namespace {

QVariantMap chunk(const QString& id, const QString& content, bool complete)
{
    return {{"id", id}, {"type", "paragraph"}, {"language", ""}, {"content", content}, {"isComplete", complete}};
}

QStringList ids(const ChunkListModel& model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), ChunkListModel::IdRole).toString();
    return out;
}

struct Recorder {
    explicit Recorder(ChunkListModel& model) : model(model)
    {
        QObject::connect(
            &model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex& to) {
                for (int row = from.row(); row <= to.row(); ++row)
                    changedIds << this->model.data(this->model.index(row), ChunkListModel::IdRole).toString();
            });
    }
    ChunkListModel& model;
    QSignalSpy resets{&model, &QAbstractItemModel::modelReset};
    QSignalSpy inserted{&model, &QAbstractItemModel::rowsInserted};
    QSignalSpy removed{&model, &QAbstractItemModel::rowsRemoved};
    QStringList changedIds;
};

TEST(ChunkListModel, AStreamedAnswerNeverResetsOrTouchesCompletedChunks)
{
    const QString answer = QStringLiteral("Intro paragraph with some words.\n\n"
                                          "```python\nprint('hi')\n```\n"
                                          "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                          "Second paragraph, longer, running on.\n\n"
                                          "Third one, left open at the end");
    StreamingMarkdownChunker chunker;
    ChunkListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Recorder record(model);

    // Fed three characters at a time, so blocks complete mid-refresh too.
    for (qsizetype at = 0; at < answer.size(); at += 3) {
        chunker.appendToken(answer.mid(at, 3));
        model.setChunks(MessageListModel::chunksToVariant(chunker.getAllChunks()));
    }
    chunker.finalize();
    const QList<ContentChunk> final = chunker.getAllChunks();
    model.setChunks(MessageListModel::chunksToVariant(final));

    EXPECT_EQ(record.resets.count(), 0);
    EXPECT_GE(record.inserted.count(), final.size());
    // Read after each change: a completed block's id shows once, when the
    // working row it was completed in place; never again.
    QHash<QString, int> changes;
    for (const QString& id : record.changedIds)
        ++changes[id];
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!it.key().startsWith("working_")) {
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
        }
    }
    ASSERT_EQ(model.rowCount(), final.size());
    EXPECT_EQ(model.chunks(), MessageListModel::chunksToVariant(final));
}

TEST(ChunkListModel, ALongAnswerIsDrawnAsFrozenGroupsOfItsCompletedBlocks)
{
    // 300 blocks of 100 characters arrive one at a time after a working
    // chunk; block 100 is a table, block 200 a display formula.
    QVariantList completed;
    auto block = [](int i) {
        QVariantMap c = chunk(QStringLiteral("paragraph_%1").arg(i), QString(99, QChar('a' + i % 26)) + '.', true);
        if (i == 100)
            c["type"] = "table";
        if (i == 200)
            c["content"] = QStringLiteral("\\[ x^2 \\]");
        return c;
    };
    ChunkListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Recorder record(model);
    QStringList removedIds;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex&, int from, int to) {
        for (int row = from; row <= to; ++row)
            removedIds << model.data(model.index(row), ChunkListModel::IdRole).toString();
    });
    for (int i = 0; i < 300; ++i) {
        model.setChunks(completed + QVariantList{chunk("working_current", "\n\nsome", false)});
        completed << block(i);
    }
    model.setChunks(completed);

    // What was set reads back as it was.
    EXPECT_EQ(model.chunks(), completed);
    EXPECT_EQ(record.resets.count(), 0);
    // Groups, once made, are neither changed nor replaced.
    for (const QString& id : record.changedIds + removedIds)
        EXPECT_FALSE(id.startsWith("group_")) << id.toStdString();

    // 41 blocks of 100 characters make a group. The table and the formula
    // keep their own rows, and the runs before them, too short for a group,
    // keep their blocks' rows; so do the last blocks. Every block's text is
    // there once, in order, a group's blocks apart as parts.
    QStringList rows;
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const QString id = model.data(index, ChunkListModel::IdRole).toString();
        const QString content = model.data(index, ChunkListModel::ContentRole).toString();
        rows << (id.startsWith("group_") ? QStringLiteral("group")
                                         : model.data(index, ChunkListModel::TypeRole).toString());
        shown << QString(content).replace(QChar(0x1E), QStringLiteral("\n\n"));
        if (id.startsWith("group_")) {
            EXPECT_GE(content.size(), ChunkListModel::kGroupCharacters);
            EXPECT_TRUE(model.data(index, ChunkListModel::IsCompleteRole).toBool());
        }
    }
    QStringList expected;
    for (const int from : {0, 101, 201}) {
        if (from > 0)
            expected << (from == 101 ? "table" : "paragraph");
        expected << "group"
                 << "group";
        expected += QStringList(from == 0 ? 100 - 82 : 99 - 82, "paragraph");
    }
    EXPECT_EQ(rows, expected);
    QStringList blocks;
    for (const QVariant& c : completed)
        blocks << c.toMap().value("content").toString();
    EXPECT_EQ(shown.join("\n\n"), blocks.join("\n\n"));
}

// A burst (a fast service, one network read holding many blocks) reaches a
// list already shown in turns of the event loop, so that frames are drawn
// while its views are made; what is shown meanwhile is the answer's
// beginning, in order, and in the end the rows are those of the whole list.
TEST(ChunkListModel, ABurstIsShownInTurnsAsTheAnswersBeginningInOrder)
{
    auto blocks = [](int from, int to) {
        QVariantList out;
        for (int i = from; i < to; ++i)
            out << chunk(QStringLiteral("paragraph_%1").arg(i), QString(499, QChar('a' + i % 26)) + '.', true);
        return out;
    };
    const QVariantList shown = blocks(0, 3) + QVariantList{chunk("working_current", "\n\nsome", false)};
    const QVariantList burst = blocks(0, 400) + QVariantList{chunk("working_current", "\n\nsome more", false)};
    ChunkListModel whole;
    whole.setChunks(burst);

    ChunkListModel model;
    // The first list is shown at once, however long: rows keep the height
    // they are made with.
    model.setChunks(blocks(0, 3) + shown.mid(3));
    EXPECT_FALSE(model.isCatchingUp());
    ASSERT_EQ(model.rowCount(), 4);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Recorder record(model);
    QStringList removedIds;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex&, int from, int to) {
        for (int row = from; row <= to; ++row)
            removedIds << model.data(model.index(row), ChunkListModel::IdRole).toString();
    });

    // The refresh itself makes nothing; later turns do.
    const QStringList before = ids(model);
    model.setChunks(burst);
    EXPECT_EQ(model.chunks(), burst);
    EXPECT_TRUE(model.isCatchingUp());
    EXPECT_EQ(ChunkListModel::catchingUpCount(), 1);
    EXPECT_EQ(ids(model), before);
    const QStringList expected = ids(whole);
    for (int turns = 0; model.isCatchingUp() && turns < 10000; ++turns) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Always a beginning of the final rows: nothing shown out of order.
        const QStringList now = ids(model);
        EXPECT_EQ(now, expected.mid(0, now.size())) << turns;
    }
    EXPECT_FALSE(model.isCatchingUp());
    EXPECT_EQ(ChunkListModel::catchingUpCount(), 0);
    EXPECT_EQ(ids(model), expected);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.data(model.index(row), ChunkListModel::ContentRole),
                  whole.data(whole.index(row), ChunkListModel::ContentRole))
            << row;
    EXPECT_EQ(record.resets.count(), 0);
    for (const QString& id : removedIds)
        EXPECT_FALSE(id.startsWith("group_")) << id.toStdString();

    // A small refresh after it applies at once.
    const QVariantList next = burst.mid(0, 400) + QVariantList{chunk("working_current", "\n\nsome more words", false)};
    model.setChunks(next);
    EXPECT_FALSE(model.isCatchingUp());
    EXPECT_EQ(model.data(model.index(model.rowCount() - 1), ChunkListModel::ContentRole).toString(),
              QStringLiteral("\n\nsome more words"));

    // A model gone while catching up is no longer counted.
    {
        ChunkListModel gone;
        gone.setChunks(shown);
        gone.setChunks(burst);
        EXPECT_EQ(ChunkListModel::catchingUpCount(), 1);
    }
    EXPECT_EQ(ChunkListModel::catchingUpCount(), 0);
}

TEST(ChunkListModel, ReplacingChunksKeepsTheRowsAroundThem)
{
    struct Case {
        const char* name;
        QVariantList before;
        QVariantList after;
        int inserted;
        int removed;
        int changed;
        int resets;
    };
    const QVariantMap a = chunk("a", "A", true);
    const QVariantMap b = chunk("b", "B", true);
    const QVariantMap c = chunk("c", "C", true);
    const QVariantMap w = chunk("working_current", "\n\nW", false);
    const QVariantMap grown = chunk("working_current", "\n\nWords", false);
    const Case cases[] = {
        {"working chunk grows", {a, w}, {a, grown}, 0, 0, 1, 0},
        // The working row becomes the completed block's; the next working
        // chunk gets a row of its own.
        {"block completes, next starts", {a, w}, {a, b, w}, 1, 0, 1, 0},
        {"working chunk completed in place of itself", {a, w}, {a, b}, 0, 0, 1, 0},
        {"several blocks complete in one refresh", {a, w}, {a, b, c, grown}, 2, 0, 1, 0},
        {"nothing in common", {a, b}, {c, w}, 0, 0, 0, 1},
        {"unchanged", {a, b, w}, {a, b, w}, 0, 0, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ChunkListModel model;
        model.setChunks(test.before);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        Recorder record(model);
        model.setChunks(test.after);
        EXPECT_EQ(record.inserted.count(), test.inserted);
        EXPECT_EQ(record.removed.count(), test.removed);
        EXPECT_EQ(record.changedIds.size(), test.changed);
        EXPECT_EQ(record.resets.count(), test.resets);
        EXPECT_EQ(model.chunks(), test.after);
    }
}

TEST(ChunkListModel, TakesAMessagesChunksAsTheListItselfOrAsMaps)
{
    // The message list hands its chunks over as the list itself (no map per
    // chunk on every refresh); views and tests may give maps.
    StreamingMarkdownChunker chunker;
    chunker.appendToken(QStringLiteral("Intro.\n\n```swift\nlet x = 1\n```\n\n| a |\n|---|\n| 1 |\n\nOpen"));
    const QList<ContentChunk> list = chunker.getAllChunks();
    ASSERT_GE(list.size(), 2);
    ChunkListModel shared;
    shared.setChunks(QVariant::fromValue(list));
    ChunkListModel maps;
    maps.setChunks(MessageListModel::chunksToVariant(list));
    ASSERT_EQ(shared.rowCount(), maps.rowCount());
    for (int row = 0; row < shared.rowCount(); ++row)
        for (int role : shared.roleNames().keys())
            EXPECT_EQ(shared.data(shared.index(row), role), maps.data(maps.index(row), role)) << row << " " << role;
    EXPECT_EQ(ChunkListModel::chunkCount(QVariant::fromValue(list)), list.size());
    EXPECT_EQ(ChunkListModel::chunkCount(MessageListModel::chunksToVariant(list)), list.size());
    EXPECT_EQ(ChunkListModel::chunkCount(QVariant()), 0);
    EXPECT_EQ(ChunkListModel::chunkCount(QStringLiteral("text")), 0);
}

TEST(ChunkListModel, RolesCarryTheChunkFields)
{
    ChunkListModel model;
    model.setChunks(QVariantList{QVariantMap{{"id", "codeblock_1"},
                                             {"type", "codeBlock"},
                                             {"language", "swift"},
                                             {"content", "```swift\nlet x = 1\n```"},
                                             {"isComplete", true}}});
    const QHash<int, QByteArray> names = model.roleNames();
    QVariantMap shown;
    for (auto it = names.begin(); it != names.end(); ++it)
        shown[QString::fromUtf8(it.value())] = model.data(model.index(0), it.key());
    EXPECT_EQ(shown, (QVariantMap{{"chunkId", "codeblock_1"},
                                  {"chunkType", "codeBlock"},
                                  {"language", "swift"},
                                  {"content", "```swift\nlet x = 1\n```"},
                                  {"isComplete", true}}));
    EXPECT_EQ(ids(model), QStringList{"codeblock_1"});
}

}  // namespace
}  // namespace quorvel
