/*
 * Tests StreamingMarkdownChunker in three ways. Listed cases compare each appendToken result and a
 * text form of getAllChunks. Identifier tests run against a fixed fake clock. Randomized and
 * recorded streams are fed identically to ReferenceMarkdownChunker, and results must match after
 * every step. Before that comparison, identifiers are cut to prefix and hash, because the
 * reference has no time part. A last test checks that very long blocks arriving in 4-unit pieces
 * come out whole.
 */
#include "streaming/StreamingMarkdownChunker.h"

#include "ReferenceMarkdownChunker.h"
#include "support/FakeClock.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <variant>

namespace quorvel {
namespace {

using test::FakeClock;
using test::ReferenceMarkdownChunker;

// The three-backtick fence, so pieces can be built without backticks in every literal.
const QString F = QStringLiteral("```");
// Marks a step that calls finalize() instead of appendToken.
struct Finalize {};
using Step = std::variant<QString, Finalize>;

// "codeBlock(sql)|content|done" or "paragraph|content|working": enough to
// read a chunk list at a glance.
QString describe(const ContentChunk& c)
{
    QString type = caseName(c.type.kind);
    // A code block without parentheses in this form means no language was read.
    if (c.type.kind == ContentChunkType::Kind::codeBlock && c.type.language)
        type += "(" + *c.type.language + ")";
    // Parts are joined with '|', so a table row adds extra bars, as in "table|| a |".
    return type + "|" + c.content() + "|" + (c.isComplete ? "done" : "working");
}

QStringList describe(const QList<ContentChunk>& chunks)
{
    QStringList out;
    for (const auto& c : chunks)
        out << describe(c);
    return out;
}

// Finalize steps add no entry to returned; only appendToken steps do.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<bool> returned;  // one per appendToken
    QStringList chunks;          // getAllChunks() after the last step
};

class ChunkerCases : public ::testing::TestWithParam<Case> {};

// Identifiers are not compared here, only type, content and completion state.
TEST_P(ChunkerCases, GivesTheSpecifiedChunks)
{
    const Case& c = GetParam();
    FakeClock clock;
    StreamingMarkdownChunker chunker(clock);
    std::vector<bool> returned;
    for (const Step& step : c.steps) {
        if (const auto* piece = std::get_if<QString>(&step))
            returned.push_back(chunker.appendToken(*piece));
        else
            chunker.finalize();
    }
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(describe(chunker.getAllChunks()), c.chunks);
}

// Several cases show that results depend on where pieces are cut. A table in one piece stays a
// paragraph. An info string in the next piece is not read. A closing fence inside the opening
// piece closes only on the following step. "\r\n\r\n" never ends with two line feeds.
INSTANTIATE_TEST_SUITE_P(
    Examples, ChunkerCases,
    ::testing::Values(
        Case{"BlankLineFlushKeepsTheBlankLine",
             {QString("Hello world.\n\n")},
             {true},
             {"paragraph|Hello world.|done", "paragraph|\n\n|working"}},
        Case{"NextParagraphStartsWithTheBlankLine",
             {QString("Hello world.\n\n"), QString("Next.\n\n")},
             {true, true},
             {"paragraph|Hello world.|done", "paragraph|\n\nNext.|done", "paragraph|\n\n|working"}},
        Case{"BlankLineInsideAPieceDoesNotCut",
             {QString("One.\n\nTwo."), QString(" Three.\n\n")},
             {false, true},
             {"paragraph|One.\n\nTwo. Three.|done", "paragraph|\n\n|working"}},
        Case{"FenceWithInfoStringAndClosingFence",
             {QString("Intro\n"), F + "sql\n", QString("select 1\n"), F},
             {false, true, false, true},
             {"paragraph|Intro\n|done", "codeBlock(sql)|" + F + "sql\nselect 1\n" + F + "|done"}},
        Case{"OpenBlockIsTheWorkingChunk",
             {QString("Intro\n"), F + "sql\n", QString("select 1\n")},
             {false, true, false},
             {"paragraph|Intro\n|done", "codeBlock(sql)|" + F + "sql\nselect 1\n|working"}},
        Case{"InfoStringInTheNextPieceIsNotRead",
             {F, QString("sql\nselect 1\n"), F},
             {true, false, true},
             {"codeBlock|" + F + "sql\nselect 1\n" + F + "|done"}},
        Case{"TextAfterTheClosingFenceStays",
             {F + "\ncode\n", F + "\nMore"},
             {true, true},
             {"codeBlock|" + F + "\ncode\n" + F + "|done", "paragraph|\nMore|working"}},
        Case{"NestedFenceWithInfoStringDoesNotClose",
             {F + "md\n", QString("text\n") + F + "js", QString("\nx\n")},
             {true, false, false},
             {"codeBlock(md)|" + F + "md\ntext\n" + F + "js\nx\n|working"}},
        Case{"FenceFollowedBySpacesAndTextNeverCloses",
             {F + "\na\n", F + "  b", QString("\n"), Finalize{}},
             {true, false, false},
             {"codeBlock|" + F + "\na\n" + F + "  b\n|done"}},
        Case{"FenceFollowedBySpacesCloses",
             {F + "\na\n", F + " \t"},
             {true, true},
             {"codeBlock|" + F + "\na\n" + F + "|done", "paragraph| \t|working"}},
        Case{"ClosingFenceInTheOpeningPieceWaitsForTheNextStep",
             {F + "\na\n" + F + "\n", QString("b")},
             {true, true},
             {"codeBlock|" + F + "\na\n" + F + "|done", "paragraph|\nb|working"}},
        Case{"UnclosedBlockAtFinalize",
             {QString("x ") + F + "py\nprint(1)\n", Finalize{}},
             {true},
             {"paragraph|x |done", "codeBlock(py)|" + F + "py\nprint(1)\n|done"}},
        Case{"TableStartRowsAndBlankLine",
             {QString("| a | b |\n|---"), QString("|---|\n"), QString("| 1 | 2 |\n"), QString("\n")},
             {false, false, false, true},
             {"table|| a | b |\n|---|---|\n| 1 | 2 ||done"}},
        Case{"TableWorkingChunk",
             {QString("| a | b |\n|:--"), QString("|--:|\n")},
             {false, false},
             {"table|| a | b |\n|:--|--:|\n|working"}},
        Case{"LineWithoutPipeEndsTheTableAndBelongsToIt",
             {QString("| a |\n|---|"), QString("\nSome text\n")},
             {false, true},
             {"table|| a |\n|---|\nSome text|done"}},
        Case{"PipeInTheLastTenCharactersKeepsTheTable",
             {QString("| a |\n|---|"), QString("\nSome | text\n")},
             {false, false},
             {"table|| a |\n|---|\nSome | text\n|working"}},
        Case{"WholeTableInOnePieceIsAParagraph",
             {QString("| a | b |\n|---|---|\n| 1 | 2 |\n\n")},
             {true},
             {"paragraph|| a | b |\n|---|---|\n| 1 | 2 ||done", "paragraph|\n\n|working"}},
        Case{"TextBeforeTheTableJoinsIt",
             {QString("Intro\n| a |\n|--"), QString("-"), QString("|\n\n")},
             {false, false, true},
             {"table|Intro\n| a |\n|---||done"}},
        Case{"FenceInsideATableWaitsForTheTableToEnd",
             {QString("| a |\n|---|"), "\n" + F + "\n", QString("x\n\n"), QString("y")},
             {false, false, true, false},
             {"table|| a |\n|---|\n" + F + "\nx|done", "paragraph|y|working"}},
        Case{"InlineFencesOpenACodeBlock",
             {QString("Use ") + F + "x" + F + " here"},
             {true},
             {"paragraph|Use |done", "codeBlock(x``` here)|" + F + "x" + F + " here|working"}},
        Case{"WhiteSpaceOnlyStaysAtFinalize", {QString("  \n "), Finalize{}}, {false}, {"paragraph|  \n |working"}},
        Case{"FinalizeTrimsTheLastParagraph",
             {QString("\n\nLast words \n"), Finalize{}},
             {false},
             {"paragraph|Last words|done"}},
        Case{"TwoLineFeedsAloneAreNeverFlushed", {QString("\n\n")}, {false}, {"paragraph|\n\n|working"}},
        Case{"BlankOnlyContentIsNotFlushed", {QString(" \t\n\n")}, {false}, {"paragraph| \t\n\n|working"}},
        Case{"ShortestFlushedBuffer", {QString("a\n\n")}, {true}, {"paragraph|a|done", "paragraph|\n\n|working"}},
        Case{"CarriageReturnLineFeedsDoNotFlush", {QString("a\r\n\r\n")}, {false}, {"paragraph|a\r\n\r\n|working"}},
        Case{"LineSeparatorsEndLinesForTheTableTest",
             {QStringLiteral(u"| a |\u2028|---|")},
             {false},
             {QStringLiteral(u"table|| a |\u2028|---||working")}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The clock is fixed in milliseconds since the epoch. Identifiers must read prefix_hash_seconds,
// and the first one's time part must be exactly "1735000000.123". The "\n\n" left after the first
// paragraph is blank text before the fence, so no extra paragraph is made.
TEST(StreamingMarkdownChunker, IdentifiersCarryPrefixHashAndTime)
{
    FakeClock clock(QDateTime::fromMSecsSinceEpoch(1735000000123LL, Qt::UTC));
    StreamingMarkdownChunker chunker(clock);
    for (const QString& piece : {QString("Para.\n\n"), F + "\nx\n", F, QString("| a |\n|---"), QString("|\n\n")})
        chunker.appendToken(piece);
    const auto chunks = chunker.getAllChunks();
    ASSERT_EQ(chunks.size(), 3);
    const QRegularExpression form(QStringLiteral("^(paragraph|codeblock|table)_(-?[0-9]+)_([0-9]+\\.?[0-9]*)$"));
    const char* prefixes[] = {"paragraph", "codeblock", "table"};
    QSet<QString> ids;
    for (int i = 0; i < 3; ++i) {
        const auto m = form.match(chunks[i].id);
        ASSERT_TRUE(m.hasMatch()) << chunks[i].id.toStdString();
        EXPECT_EQ(m.captured(1), QLatin1String(prefixes[i]));
        EXPECT_EQ(m.captured(2), chunking::contentHash(chunks[i].content()));
        EXPECT_NEAR(m.captured(3).toDouble(), 1735000000.123, 1e-3);
        ids.insert(chunks[i].id);
    }
    EXPECT_EQ(chunks[0].id.section(u'_', 2), QStringLiteral("1735000000.123"));
    EXPECT_EQ(ids.size(), 3);
}

// Five identical blocks share prefix, hash and clock time, yet all five identifiers must still
// differ.
TEST(StreamingMarkdownChunker, EqualBlocksAtTheSameInstantGetDistinctIdentifiers)
{
    FakeClock clock;
    StreamingMarkdownChunker chunker(clock);
    for (int i = 0; i < 5; ++i) {
        chunker.appendToken(F + "\nsame\n");
        chunker.appendToken(F);
    }
    QSet<QString> ids;
    for (const auto& c : chunker.getAllChunks())
        ids.insert(c.id);
    EXPECT_EQ(ids.size(), 5);
}

// Only same-process equality and inequality of two close strings are checked, not stability across
// runs.
TEST(StreamingMarkdownChunker, HashIsStableWithinARun)
{
    EXPECT_EQ(chunking::contentHash(QStringLiteral("abc")), chunking::contentHash(QStringLiteral("abc")));
    EXPECT_NE(chunking::contentHash(QStringLiteral("abc")), chunking::contentHash(QStringLiteral("abd")));
}

// With combining marks, the pipe and its three marks form one grapheme. That grapheme, eight
// digits and the newline make 10, so a window of 10 finds the pipe and a window of 9 does not.
TEST(StreamingMarkdownChunker, LastCharactersAreUserPerceivedCharacters)
{
    // Ten characters after the pipe, but many more UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // thumbs up, skin tone
    QString nine;
    for (int i = 0; i < 9; ++i)
        nine += emoji;
    // The pipe, nine emoji and the newline are 11 graphemes, so only a window of 11 reaches the
    // pipe.
    EXPECT_TRUE(chunking::lastCharactersContain("|" + nine + "\n", 11, u'|'));
    EXPECT_FALSE(chunking::lastCharactersContain("|" + nine + "\n", 10, u'|'));
    // "\r\n" is one grapheme, and empty text contains nothing.
    EXPECT_TRUE(chunking::lastCharactersContain("x\n\n|\r\n", 10, u'|'));
    EXPECT_FALSE(chunking::lastCharactersContain(QString(), 10, u'|'));
    // Combining marks belong to the character before them.
    const QString accented = QString::fromUtf8("a|\xCC\x81\xCC\x81\xCC\x81") + "12345678\n";
    EXPECT_TRUE(chunking::lastCharactersContain(accented, 10, u'|'));
    EXPECT_FALSE(chunking::lastCharactersContain(accented, 9, u'|'));
}

// Random Markdown-like answers cut at random places: the chunker and the
// plain rules must agree on every result.
QString randomAnswer(QRandomGenerator& rng)
{
    // The fragments lean toward fences, table rows and separators, and many kinds of line break,
    // so the mode changes happen often.
    static const QStringList fragments = {
        F,
        F + "sql\n",
        F + "js",
        "\n" + F + "\n",
        "| a | b |\n",
        "|---|---|\n",
        "|:--|--:|",
        "| 1 |",
        "\n\n",
        "\r\n",
        "\n",
        QStringLiteral(u"\u2028"),
        QStringLiteral(u"\u2029"),
        QStringLiteral(u"\u0085"),
        "text ",
        "word",
        "|",
        "-",
        "--",
        ":",
        "`",
        "``",
        " ",
        "\t",
        "More\n",
        "x",
        "Some text",
        "\n\n\n",
        QStringLiteral(u"é "),
        QString::fromUtf8("\xF0\x9F\x91\x8D"),
        "\r",
        "  \n",
        "# Head\n",
        "- item\n",
        "|:-:|",
        "-:",
    };
    QString text;
    // Between 1 and 59 fragments, since the upper bound is exclusive.
    const int n = rng.bounded(1, 60);
    for (int i = 0; i < n; ++i)
        text += fragments.at(rng.bounded(fragments.size()));
    return text;
}

TEST(StreamingMarkdownChunker, AgreesWithThePlainRulesOnRandomPieces)
{
    // A fixed seed makes every run produce the same 3000 answers, so a failure repeats.
    QRandomGenerator rng(20261212);
    for (int round = 0; round < 3000; ++round) {
        const QString text = randomAnswer(rng);
        FakeClock clock;
        StreamingMarkdownChunker chunker(clock);
        ReferenceMarkdownChunker reference;
        QStringList pieces;
        for (qsizetype at = 0; at < text.size();) {
            // Pieces are mostly 1 to 5 UTF-16 units, and in about one of eight cases 1 to 39. This
            // can split surrogate pairs and "\r\n" between pieces.
            const qsizetype n = rng.bounded(8) == 0 ? rng.bounded(1, 40) : rng.bounded(1, 6);
            pieces << text.mid(at, n);
            at += n;
        }
        // Only finished identifiers are cut to prefix and hash; working ones are compared as they
        // are.
        auto check = [&](const char* when, qsizetype index) {
            auto actual = chunker.getAllChunks();
            for (auto& c : actual) {
                if (c.isComplete)
                    c.id = c.id.section(u'_', 0, 1);
            }
            // Pieces are joined with a double bar in the message so the cut points are visible.
            ASSERT_EQ(actual, reference.getAllChunks())
                << when << " " << index << " of pieces " << pieces.join(QStringLiteral("\u2016")).toStdString();
        };
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            ASSERT_EQ(chunker.appendToken(pieces[i]), reference.appendToken(pieces[i]))
                << "piece " << i << " of " << pieces.join(QStringLiteral("\u2016")).toStdString();
            check("after piece", i);
        }
        chunker.finalize();
        reference.finalize();
        check("after finalize", pieces.size());
    }
}

// The answer deltas of a recorded stream, in arrival order.
QStringList recordedDeltas(const QByteArray& body)
{
    QStringList deltas;
    for (const QByteArray& line : body.split('\n')) {
        // Only "data: " lines carry events; other lines are skipped.
        if (!line.startsWith("data: "))
            continue;
        // Parsing starts after the 6-character prefix, and only output-text delta events
        // contribute text.
        const Json event = Json::parse(line.begin() + 6, line.end());
        if (event.value("type", "") == "response.output_text.delta")
            deltas << QString::fromStdString(event.value("delta", ""));
    }
    return deltas;
}

void expectAgreesWithThePlainRules(const QByteArray& body)
{
    const QStringList deltas = recordedDeltas(body);
    ASSERT_FALSE(deltas.isEmpty());
    FakeClock clock;
    StreamingMarkdownChunker chunker(clock);
    ReferenceMarkdownChunker reference;
    for (const QString& delta : deltas)
        ASSERT_EQ(chunker.appendToken(delta), reference.appendToken(delta));
    chunker.finalize();
    reference.finalize();
    auto actual = chunker.getAllChunks();
    // Here every identifier is cut, and a working name with one underscore comes out unchanged.
    for (auto& c : actual)
        c.id = c.id.section(u'_', 0, 1);
    EXPECT_EQ(actual, reference.getAllChunks());
    // An empty result would make the equality check above pass trivially.
    EXPECT_GT(actual.size(), 0);
}

TEST(StreamingMarkdownChunker, AgreesWithThePlainRulesOnOwnRecordings)
{
    for (const char* file : {"demo-text.sse", "demo-reasoning.sse", "demo-search.sse", "demo-math.sse",
                             "demo-table.sse", "demo-code.sse", "demo-long.sse"}) {
        SCOPED_TRACE(file);
        expectAgreesWithThePlainRules(test::readOwnFixture(QStringLiteral("responses/") + file));
    }
}

TEST(StreamingMarkdownChunker, AgreesWithThePlainRulesOnServiceRecordings)
{
    for (const char* file :
         {"responses-reasoning.sse", "responses-web-search-no-citations.sse", "responses-text.sse"}) {
        SCOPED_TRACE(file);
        QUORVEL_SHARED_FIXTURE_OR_SKIP(body, QStringLiteral("responses/") + file);
        expectAgreesWithThePlainRules(body);
    }
}

// The code lines contain single backticks and pipes that must not close the block or start a
// table. The 5000-row table must end up as one chunk.
TEST(StreamingMarkdownChunker, LongBlocksInTinyPiecesComeOutWhole)
{
    FakeClock clock;
    StreamingMarkdownChunker chunker(clock);
    QString code = F + "cpp\n";
    for (int i = 0; i < 20000; ++i)
        code += QStringLiteral("int v%1 = %1; // `x` | y\n").arg(i);
    code += F;
    QString table = QStringLiteral("| a | b |\n|---|---|\n");
    for (int i = 0; i < 5000; ++i)
        table += QStringLiteral("| %1 | x |\n").arg(i);
    // The newline after the closing fence joins the table, which is why the expected table text is
    // trimmed.
    const QString answer = "Intro\n" + code + "\n" + table;
    // Four-unit pieces mean each check runs on the growing buffer tens of thousands of times.
    for (qsizetype at = 0; at < answer.size(); at += 4)
        chunker.appendToken(answer.mid(at, 4));
    chunker.finalize();
    const auto chunks = chunker.getAllChunks();
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].content(), QStringLiteral("Intro\n"));
    EXPECT_EQ(chunks[1].content(), code);
    EXPECT_EQ(chunks[1].type, ContentChunkType::codeBlock(QStringLiteral("cpp")));
    EXPECT_EQ(chunks[2].content(), table.trimmed());
    EXPECT_EQ(chunks[2].type, ContentChunkType::table());
}

}  // namespace
}  // namespace quorvel
