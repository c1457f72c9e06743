// Conversations in and out of the store: import files with bad and repeated
// records, and the Markdown and JSON a conversation is exported as.
#include "history/HistoryDatabase.h"
#include "history/HistoryExport.h"
#include "history/HistoryImport.h"

#include "HistoryTestData.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

using namespace quorvel;
using namespace quorvel::historytest;

namespace {
// Serialises a chat as one compact JSON text with no trailing newline, so each case can join
// records with its own separators: LF, CRLF, blank lines or commas inside an array.
QByteArray line(const Chat& c)
{
    return QByteArray::fromStdString(Json(c).dump());
}
}  // namespace

// Record indices count only records, not blank lines. In "lines" that gives a=0, b=1, noTitle=2, a
// again=3, "not json"=4 and c=5. So a, b and c are stored and 2, 3 and 4 are reported.
TEST(HistoryImport, StoresGoodRecordsAndReportsTheRestByIndex)
{
    const Chat a = chat("1_a", "First", {message(MessageRole::user, "alpha", 1)});
    const Chat b = chat("2_b", "Second", {message(MessageRole::user, "beta", 1)});
    const Chat c = chat("3_c", "Third", {message(MessageRole::user, "gamma", 1)});
    // This record is valid JSON but has no "title" key. It decodes to the error text expected at
    // its index, not to a parse failure of the whole file.
    const QByteArray noTitle = R"({"id":"4_d","messages":[],"createdAt":1,"modelType":{"id":"x"}})";
    // This is 100000 nested brackets. The case gives no exact message for it, only that the record
    // is skipped with some non-empty error while later records are still read.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');

    // An empty expected error means any non-empty message is accepted (see the check at 64).
    struct Case {
        const char* name;
        QByteArray file;
        int imported;
        QList<HistoryImport::Skipped> errors;
    };
    // In the array case, the BOM and spaces before '[' are skipped. That gives a=0, b=1, 42=2,
    // deep=3 and b again=4. The cut-short case stores a and reports index 1, because the file ends
    // partway through b. Whitespace alone yields no records and no errors.
    const Case cases[] = {
        {"lines",
         line(a) + "\n\n" + line(b) + "\r\n" + noTitle + "\n" + line(a) + "\nnot json\n" + line(c) + "\n",
         3,
         {{2, "key 'title' not found"}, {3, "already stored"}, {4, ""}}},
        {"an array",
         "\xEF\xBB\xBF [ " + line(a) + ",\n" + line(b) + " , 42, " + deep + ", " + line(b) + "]",
         2,
         {{2, "Chat: expected an object, found a number"}, {3, ""}, {4, "already stored"}}},
        {"an array cut short", "[" + line(a) + "," + line(b).left(40), 1, {{1, "the file ends inside this record"}}},
        {"nothing", "  \n", 0, {}},
    };
    // Each case gets a fresh temporary database, so "already stored" can only come from an earlier
    // record in the same file.
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        QTemporaryDir dir;
        HistoryDatabase db(dir.filePath("h.sqlite3"));
        ASSERT_TRUE(db.open().ok());
        const auto report = HistoryImport::run(db, t.file);
        // Bad records are reported one by one in errors. storeError stays false for all of them.
        EXPECT_FALSE(report.storeError);
        EXPECT_EQ(report.imported, t.imported);
        ASSERT_EQ(report.errors.size(), t.errors.size());
        for (qsizetype i = 0; i < t.errors.size(); ++i) {
            EXPECT_EQ(report.errors[i].index, t.errors[i].index);
            if (!t.errors[i].error.isEmpty())
                EXPECT_EQ(report.errors[i].error, t.errors[i].error);
            else
                EXPECT_FALSE(report.errors[i].error.isEmpty());
        }
        // The row count must equal imported, so a skipped record leaves nothing in the store.
        EXPECT_EQ(db.listRows().value().size(), t.imported);
    }

    // Importing again stores nothing twice.
    QTemporaryDir dir;
    // The database is seeded with a before the import. The a at index 0 is then a duplicate of
    // what is already stored, not of an earlier line.
    HistoryDatabase db(dir.filePath("h.sqlite3"));
    ASSERT_TRUE(db.open().ok());
    ASSERT_EQ(db.save(a), std::nullopt);
    const auto report = HistoryImport::run(db, line(a) + "\n" + line(b) + "\n");
    EXPECT_EQ(report.imported, 1);
    // In the report's JSON, skipped is the number of errors, and each error keeps its index and
    // message.
    EXPECT_EQ(HistoryImport::toJson(report).dump(),
              R"({"imported":1,"skipped":1,"errors":[{"index":0,"error":"already stored"}]})");
    // The stored copy of b must equal the original field for field.
    EXPECT_EQ(db.load(b.id).value(), b);
}

TEST(HistoryExport, MarkdownKeepsEveryKindOfContent)
{
    // Setting TZ and calling tzset makes the timestamps format as "2025-01-01 00:00" whatever the
    // machine's zone is. The change stays in the process environment for later tests.
    qputenv("TZ", "UTC");
    tzset();
    const QString markdown = HistoryExport::toMarkdown(richChat());
    // The expected text shows the layout. The title is a heading and each message gets a role
    // heading and an italic time. Reasoning is a block quote. Attachments and sources are lists.
    // Brackets in link text are escaped and parentheses in URLs percent-encoded. An error is set
    // in bold after the partial text.
    const QString expected = QStringLiteral("# Files compared\n"
                                            "\n"
                                            "## You\n"
                                            "\n"
                                            "*2025-01-01 00:00*\n"
                                            "\n"
                                            "Compare these files, café style.\n"
                                            "\n"
                                            "Attachments:\n"
                                            "\n"
                                            "- report.pdf\n"
                                            "- photo.jpg\n"
                                            "\n"
                                            "## Assistant\n"
                                            "\n"
                                            "*2025-01-01 00:00*\n"
                                            "\n"
                                            "> **Reasoning**\n"
                                            ">\n"
                                            "> First line of thought.\n"
                                            ">\n"
                                            "> Second line.\n"
                                            "\n"
                                            "| a | b |\n"
                                            "|---|---|\n"
                                            "| 1 | 2 |\n"
                                            "\n"
                                            "See $E=mc^2$ and the source [1](https://example.com/a%28b%29).\n"
                                            "\n"
                                            "Sources:\n"
                                            "\n"
                                            "- [Example \\[one\\]](https://example.com/a%28b%29)\n"
                                            "- [Other](https://other.net/x)\n"
                                            "\n"
                                            "## You\n"
                                            "\n"
                                            "*2025-01-01 00:00*\n"
                                            "\n"
                                            "And once more?\n"
                                            "\n"
                                            "## Assistant\n"
                                            "\n"
                                            "*2025-01-01 00:00*\n"
                                            "\n"
                                            "Partial\n"
                                            "\n"
                                            "**Error:** Request timed out. Please try again.\n");
    EXPECT_EQ(markdown.toStdString(), expected.toStdString());

    // The JSON export is the record itself.
    const QByteArray json = HistoryExport::toJson(richChat());
    // The JSON export ends in a newline, which lets exports be joined into a line-per-record
    // import file (see the import test at 203).
    EXPECT_TRUE(json.endsWith('\n'));
    // Parsing and decoding the export gives back an equal chat, so JSON export drops nothing.
    EXPECT_EQ(decodeChat(Json::parse(json.toStdString())), richChat());

    Chat odd = richChat();
    // In "a/b: c?*\n..x", the characters / : ? * and newline become spaces and each run collapses
    // to one space, giving "a b c ..x". Dots inside the name are kept.
    odd.title = QStringLiteral("a/b: c?*\n..x");
    EXPECT_EQ(HistoryExport::suggestedFileName(odd, "md"), QStringLiteral("a b c ..x.md"));
    // A title of dots alone leaves no usable name, so "Conversation" is used.
    odd.title = QStringLiteral("...");
    EXPECT_EQ(HistoryExport::suggestedFileName(odd, "json"), QStringLiteral("Conversation.json"));
}

TEST(HistoryExport, AnAnswerThatEndedEarlySaysHowInItalicsUnderIt)
{
    const std::pair<MessageEndReason, const char*> cases[] = {
        {MessageEndReason::stopped, "*Stopped*"},
        {MessageEndReason::interrupted, "*Interrupted*"},
    };
    // The cut answer sits between two user messages. The marker must therefore come right after
    // its text and before the next "## You" heading.
    for (const auto& [reason, line] : cases) {
        Message answer = message(MessageRole::assistant, QStringLiteral("Half an answer"), 2);
        answer.endReason = reason;
        const Chat c = chat(QStringLiteral("c1"), QStringLiteral("Cut"),
                            {message(MessageRole::user, QStringLiteral("Tell me"), 1), answer,
                             message(MessageRole::user, QStringLiteral("Go on"), 3)});
        const QString markdown = HistoryExport::toMarkdown(c);
        EXPECT_TRUE(markdown.contains(QStringLiteral("Half an answer\n\n%1\n\n## You").arg(QLatin1String(line))))
            << markdown.toStdString();
        // The marker appears exactly once, so it is written for the ended answer only.
        EXPECT_EQ(markdown.count(QLatin1String(line)), 1);
    }
}

TEST(HistoryExport, MarkdownNumbersVersionsAndCanWriteEveryOne)
{
    qputenv("TZ", "UTC");
    tzset();
    // By default only the shown path is written. A message that has other versions gets a
    // "*Version k of n*" line under it.
    const QString shown = QStringLiteral("# Tides\n\n"
                                         "## You\n\n*2025-01-01 00:00*\n\nHow do tides work?\n\n"
                                         "## Assistant\n\n*2025-01-01 00:00*\n\nThe moon and the sun pull the sea.\n\n"
                                         "*Version 2 of 2*\n\n"
                                         "## You\n\n*2025-01-01 00:00*\n\nAnd in harbours?\n\n*Version 2 of 2*\n\n"
                                         "## Assistant\n\n*2025-01-01 00:00*\n\nHarbours can make them larger.\n");
    // With Versions::all, each hidden version follows, headed by its number and the path position
    // it replaces. Position 2 is the first answer and 3 is the second question. A hidden question
    // carries the answer that followed it.
    const QString others = QStringLiteral("\n# Version 1 of 2 of message 2\n\n"
                                          "## Assistant\n\n*2025-01-01 00:00*\n\nThe moon pulls the sea.\n\n"
                                          "*Version 1 of 2*\n\n"
                                          "# Version 1 of 2 of message 3\n\n"
                                          "## You\n\n*2025-01-01 00:00*\n\nAnd in lakes?\n\n*Version 1 of 2*\n\n"
                                          "## Assistant\n\n*2025-01-01 00:00*\n\nLakes have tiny tides.\n");
    const Chat tree = versionedChat();
    EXPECT_EQ(HistoryExport::toMarkdown(tree).toStdString(), shown.toStdString());
    EXPECT_EQ(HistoryExport::toMarkdown(tree, HistoryExport::Versions::all).toStdString(),
              (shown + others).toStdString());
    // A conversation with one path is the same either way, without version lines.
    const Chat plain = richChat();
    // With no other versions, both modes produce the same text and no version lines.
    EXPECT_EQ(HistoryExport::toMarkdown(plain, HistoryExport::Versions::all), HistoryExport::toMarkdown(plain));
    EXPECT_FALSE(HistoryExport::toMarkdown(plain).contains(QLatin1String("Version")));
}

TEST(HistoryImport, EveryVersionComesBackAndAVersionFollowingNothingIsRefused)
{
    QTemporaryDir dir;
    HistoryDatabase db(dir.filePath("h.sqlite3"));
    ASSERT_TRUE(db.open().ok());
    const Chat tree = versionedChat();
    // The second other version of this copy points at a parent id the conversation lacks, so the
    // whole record must be refused.
    Chat broken = versionedChat(QStringLiteral("2_broken"));
    broken.otherVersions[1].parentId = QStringLiteral("nowhere");
    // The two exports are joined directly. The first one's trailing newline makes the result a
    // two-line file.
    const QByteArray file = HistoryExport::toJson(tree) + HistoryExport::toJson(broken);
    const HistoryImport::Report report = HistoryImport::run(db, file);
    EXPECT_EQ(report.imported, 1);
    ASSERT_EQ(report.errors.size(), 1);
    // Index 1 is the broken copy, and the error names the key and the missing parent.
    EXPECT_EQ(report.errors[0].index, 1);
    EXPECT_EQ(report.errors[0].error.toStdString(),
              "key 'otherVersions': A version of a message follows the message \"nowhere\", which this "
              "conversation doesn't have.");
    EXPECT_EQ(db.load(tree.id).value(), tree);
    // The refused conversation is not stored in any part.
    EXPECT_FALSE(db.contains(broken.id).value());
}
