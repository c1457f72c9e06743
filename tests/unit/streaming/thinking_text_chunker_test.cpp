/*
 * Tests ThinkingTextChunker, which takes streamed pieces through appendToken, cuts completed
 * chunks at pairs of line feeds, and keeps the text after the last cut as a working chunk until
 * finalize completes it. A table of cases feeds pieces and a finalize count to one parameterised
 * test. Two further tests check that numbering continues across finalize and that arbitrary piece
 * boundaries give the same chunks as one whole append.
 */
#include "streaming/ThinkingTextChunker.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// One table row: the name becomes the test's suffix, finalize runs finalizeCount times after all
// pieces, and chunks lists the expected id, text and completed flag in order.
struct Case {
    const char* name;
    QStringList pieces;
    int finalizeCount;
    QList<ThinkingChunk> chunks;
};

class ThinkingCases : public ::testing::TestWithParam<Case> {};

TEST_P(ThinkingCases, CutsAtBlankLines)
{
    const Case& c = GetParam();
    ThinkingTextChunker chunker;
    for (const QString& piece : c.pieces)
        chunker.appendToken(piece);
    for (int i = 0; i < c.finalizeCount; ++i)
        chunker.finalize();
    EXPECT_EQ(chunker.getAllChunks(), c.chunks);
}

// The rows show the rules. Ids count only chunks that are emitted, so an empty paragraph uses no
// number. A third line feed starts the next chunk as "\nB". A blank line alone yields nothing.
// Finalize keeps the working text untrimmed unless it is all white space, and a second finalize
// changes nothing. Carriage returns between the line feeds prevent a cut.
INSTANTIATE_TEST_SUITE_P(
    Examples, ThinkingCases,
    ::testing::Values(
        Case{"CompletedAndWorking",
             {"First thought.\n\nSecond"},
             0,
             {{"thinking_0", "First thought.", true}, {"thinking_working_1", "Second", false}}},
        Case{"BlankLineSplitAcrossPieces",
             {"First thought.\n", "\nSec", "ond"},
             0,
             {{"thinking_0", "First thought.", true}, {"thinking_working_1", "Second", false}}},
        Case{"EmptyParagraphUsesNoNumber",
             {"A\n\n\n\nB"},
             0,
             {{"thinking_0", "A", true}, {"thinking_working_1", "B", false}}},
        Case{"OddLineFeedsKeepOne", {"A\n\n\nB\n\n"}, 0, {{"thinking_0", "A", true}, {"thinking_1", "\nB", true}}},
        Case{"BlankLineAlone", {"\n\n"}, 0, {}},
        Case{"FinalizeCompletesUntrimmed",
             {"a\n\n", " b \n"},
             1,
             {{"thinking_0", "a", true}, {"thinking_1", " b \n", true}}},
        Case{"FinalizeDropsWhiteSpace", {"a\n\n", " \t\n"}, 1, {{"thinking_0", "a", true}}},
        Case{"SecondFinalizeChangesNothing", {"x"}, 2, {{"thinking_0", "x", true}}},
        Case{"CarriageReturnsDoNotCut", {"a\r\n\r\nb"}, 0, {{"thinking_working_0", "a\r\n\r\nb", false}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Completed and working chunks share one counter, and it keeps counting after finalize. "one" is
// 0, "two" is 1, and the working "three" is 2.
TEST(ThinkingTextChunker, AppendingAfterFinalizeContinuesNumbering)
{
    ThinkingTextChunker chunker;
    chunker.appendToken("one");
    chunker.finalize();
    chunker.appendToken("two\n\nthree");
    EXPECT_EQ(chunker.getAllChunks(),
              (QList<ThinkingChunk>{
                  {"thinking_0", "one", true}, {"thinking_1", "two", true}, {"thinking_working_2", "three", false}}));
}

TEST(ThinkingTextChunker, PieceBoundariesDoNotMatter)
{
    // The fixed seed makes every round reproducible, and the failure message prints the text that
    // broke.
    QRandomGenerator rng(7);
    const QStringList parts = {"a", " ", "\n", "\n\n", "word", "\t", "\r"};
    for (int round = 0; round < 500; ++round) {
        QString text;
        // bounded(1, 40) excludes its upper bound, so each text has 1 to 39 parts. The parts mix
        // single and double line feeds, tabs and carriage returns, so pairs of line feeds often
        // straddle a cut.
        for (int i = rng.bounded(1, 40); i > 0; --i)
            text += parts.at(rng.bounded(parts.size()));
        ThinkingTextChunker whole;
        whole.appendToken(text);
        ThinkingTextChunker cut;
        for (qsizetype at = 0; at < text.size();) {
            // Pieces are 1 to 3 characters long. mid clamps at the end of the text, so the last
            // piece may be shorter.
            const qsizetype n = rng.bounded(1, 4);
            cut.appendToken(text.mid(at, n));
            at += n;
        }
        ASSERT_EQ(cut.getAllChunks(), whole.getAllChunks()) << text.toStdString();
    }
}

}  // namespace
}  // namespace quorvel
