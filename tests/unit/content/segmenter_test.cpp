/*
 * Tests ContentSegmenter, which splits message text into markdown, LaTeX (inline \(..\) or display
 * \[..\]) and table segments, each with an id. It also tests the helpers findMarkdownTables,
 * splitMarkdownSegment and sanitizeLatex. describe flattens a segment list into strings so a whole
 * list is compared in one expectation. h reproduces the hash part of ids through
 * TextMeasure::hashText.
 */
#include "content/ContentSegmenter.h"
#include "content/TextMeasure.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

using Kind = SegmentKind::Kind;

// A compact form of a segment list for comparisons: "md:TEXT", "inline:TEX", "display:TEX", "table:N".
QStringList describe(const ContentSegments& segments)
{
    // A table segment is reduced to its column count; its cells are checked separately.
    QStringList out;
    for (const ContentSegment& s : segments) {
        switch (s.kind.kind) {
        case Kind::markdown: out << "md:" + s.kind.text; break;
        case Kind::latex: out << (s.kind.isDisplay ? "display:" : "inline:") + s.kind.text; break;
        case Kind::table: out << "table:" + QString::number(s.kind.table.columnCount()); break;
        }
    }
    return out;
}

QString h(const QString& s)
{
    return TextMeasure::hashText(s);
}

// Offsets are counted in UTF-16 units. A markdown id carries the offset of the formula that
// follows it, and a formula id carries its own start offset. "Area " ends at 5, where the inline
// formula starts. That formula spans 2 + 7 + 2 units, then " and " adds 5, so the display formula
// and the markdown before it both use 21.
TEST(Segmenter, InlineAndDisplayMathWithIds)
{
    const ContentSegments segments = ContentSegmenter::parseContent("Area \\(\\pi r^2\\) and \\[E=mc^2\\]");
    EXPECT_EQ(describe(segments), (QStringList{"md:Area ", "inline:\\pi r^2", "md: and ", "display:E=mc^2"}));
    ASSERT_EQ(segments.size(), 4);
    EXPECT_EQ(segments[0].id, "md_5_" + h("Area "));
    EXPECT_EQ(segments[1].id, "latex_5_" + h("\\pi r^2"));
    EXPECT_EQ(segments[2].id, "md_21_" + h(" and "));
    EXPECT_EQ(segments[3].id, "latex_21_" + h("E=mc^2"));
}

// Backtick code spans and closed fences hide delimiters, but an unclosed fence does not. Dollars
// and bare environments are never math. Inline math may not cross a newline or U+2028, but display
// math may. An empty formula is rejected. A whitespace-only one keeps its text, while other
// formulas are trimmed. An inline formula closes at the first \), which splits a nested \text
// group. Display math keeps the whole group and rewrites it through sanitizeLatex.
TEST(Segmenter, DetectionCases)
{
    const struct {
        const char* name;
        QString text;
        QStringList expected;
    } cases[] = {
        {"inline code hides math", "a `\\(x\\)` b", {"md:a `\\(x\\)` b"}},
        {"closed fence hides math", "```\n\\[x\\]\n```\nafter \\(y\\)", {"md:```\n\\[x\\]\n```\nafter ", "inline:y"}},
        // Spans after a code block pair up as written, so the formula between them is found.
        {"inline code after a code block",
         "```\ncode\n```\n`a` then \\(x\\) and `b`",
         {"md:```\ncode\n```\n`a` then ", "inline:x", "md: and `b`"}},
        {"unclosed fence hides nothing", "```\n\\(x\\)", {"md:```\n", "inline:x"}},
        {"dollars stay markdown", "$x^2$ and $$x$$", {"md:$x^2$ and $$x$$"}},
        {"bare environment stays markdown", "\\begin{align}x\\end{align}", {"md:\\begin{align}x\\end{align}"}},
        {"inline inside display", "\\[a \\(b\\) c\\]", {"display:a \\(b\\) c"}},
        {"inline does not cross lines", "\\(a\nb\\)", {"md:\\(a\nb\\)"}},
        {"inline does not cross a line separator",
         QString("\\(a") + QChar(0x2028) + "b\\)",
         {QString("md:\\(a") + QChar(0x2028) + "b\\)"}},
        {"display crosses lines", "\\[a\nb\\]", {"display:a\nb"}},
        {"empty formula is not a formula", "\\(\\) x", {"md:\\(\\) x"}},
        {"whitespace formula keeps its text", "\\( \\)", {"inline: "}},
        {"trimmed formula", "\\[\n  x + 1\n\\]", {"display:x + 1"}},
        {"unclosed delimiters", "\\( \\[ \\(a", {"md:\\( \\[ \\(a"}},
        {"text command rewritten", "\\(\\text{if \\(x>0\\) then}\\)", {"inline:\\text{if \\(x>0", "md: then}\\)"}},
        {"text command in display", "\\[\\text{if \\(x>0\\) then}\\]", {"display:\\text{if }x>0\\text{ then}"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(ContentSegmenter::parseContent(c.text)), c.expected) << c.name;
}

// The result is never an empty list. Text without formulas gets a single md_end_ segment hashed
// over the whole text. Empty text gets one empty markdown segment with an md_full_ id.
TEST(Segmenter, PlainAndEmptyTexts)
{
    const ContentSegments plain = ContentSegmenter::parseContent("just text");
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].id, "md_end_" + h("just text"));

    const ContentSegments empty = ContentSegmenter::parseContent("");
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].id, "md_full_" + h(""));
    EXPECT_EQ(empty[0].kind, SegmentKind::markdown(""));
}

// The table range includes its terminating line break, so the following markdown starts at "Next
// line". The table id is only table_ plus its start offset, 7 here, with no hash.
TEST(Segmenter, TablesAreCutOutWithTheirTerminator)
{
    const QString text = "Intro\n\n| a | b |\n|---|:-:|\n| 1 | \\(x\\) |\nNext line\n";
    const ContentSegments segments = ContentSegmenter::parseContent(text);
    EXPECT_EQ(describe(segments), (QStringList{"md:Intro\n\n", "table:2", "md:Next line\n"}));
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[1].id, "table_7");
    // Mathematics inside a table stays in its cell for the cell view to draw.
    EXPECT_EQ(segments[1].kind.table.rows, (QList<QStringList>{{"1", "\\(x\\)"}}));
    EXPECT_EQ(segments[1].kind.table.alignments,
              (QList<TableAlignment>{TableAlignment::leading, TableAlignment::center}));
}

// The first table is three lines of 5 characters plus CR LF each, so 21 units including the last
// line break. The blank CR LF then moves the second table to 23. The second table uses bare CR and
// runs to the end of the text.
TEST(Segmenter, TableScanRules)
{
    // A header without a delimiter row is not a table.
    EXPECT_TRUE(ContentSegmenter::findMarkdownTables("| a |\n| b |\n").isEmpty());
    // Blank line ends a table; CR LF and CR end lines too.
    const QString text = "| a |\r\n|---|\r\n| 1 |\r\n\r\n| b |\r|--|\r";
    const auto tables = ContentSegmenter::findMarkdownTables(text);
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0].range.location, 0);
    EXPECT_EQ(tables[0].range.length, 21);
    EXPECT_EQ(tables[0].table.rows.size(), 1);
    EXPECT_EQ(tables[1].range.location, 23);
    EXPECT_EQ(tables[1].range.end(), text.size());
    // Without a final line break the table ends with the text.
    const auto last = ContentSegmenter::findMarkdownTables("x\n  | a |\n  |--|");
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0].range.location, 2);
    EXPECT_EQ(last[0].range.end(), 16);
}

// Here the closing parenthesis and the combining accent form one character, so the formula's range
// would split that character and is dropped. The emoji takes two units and the space one, so the
// formula starts at 3.
TEST(Segmenter, RangesOffCharacterBoundariesAreSkipped)
{
    // The combining accent joins the closing parenthesis into one character.
    const QString text = QString("a \\(x\\)") + QChar(0x0301) + " b";
    EXPECT_EQ(describe(ContentSegmenter::parseContent(text)), (QStringList{"md:" + text}));
    // Ranges measured in UTF-16 units: an emoji before the formula shifts the location by two.
    const ContentSegments segments = ContentSegmenter::parseContent(QString::fromUtf8("\xF0\x9F\x98\x80 \\(y\\)"));
    ASSERT_EQ(segments.size(), 2);
    EXPECT_TRUE(segments[1].id.startsWith("latex_3_"));
}

// Each paragraph is 499 characters with a 2-character separator. Sixteen paragraphs and their 15
// separators would be 8014 characters, over the 8000 limit. So at most 15 fit in a piece, and 40
// paragraphs need three pieces. Piece ids are the unsplit id plus _split_ and the index, and
// joining the pieces with "\n\n" restores the text.
TEST(Segmenter, LongMarkdownIsSplitAtBlankLines)
{
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs << QString(499, QChar(u'a' + i % 26));
    const QString text = paragraphs.join("\n\n");  // 20 000 + 78 characters
    const ContentSegments segments = ContentSegmenter::parseContent(text);
    ASSERT_EQ(segments.size(), 3);
    QStringList joined;
    for (int i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].id, "md_end_" + h(text) + "_split_" + QString::number(i));
        EXPECT_LE(segments[i].kind.text.size(), 8000);
        joined << segments[i].kind.text;
    }
    EXPECT_EQ(joined.join("\n\n"), text);

    // One paragraph over the limit is kept whole.
    const ContentSegments single = ContentSegmenter::splitMarkdownSegment(QString(9000, 'x'), "b");
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single[0].id, "b_split_0");
}

// The text is 10 008 characters, over the limit, so it is cut at one "\n\n". The extra blank lines
// stay in the pieces, so rejoining with a single "\n\n" gives the exact original. parseContent and
// splitMarkdownSegment must agree here.
TEST(Segmenter, SplittingLongMarkdownKeepsItsBlankLines)
{
    // Blank lines at the start, between the pieces and at the end.
    const QString text = "\n\n" + QString(5000, 'a') + "\n\n\n\n" + QString(5000, 'b') + "\n\n";
    for (const ContentSegments& segments :
         {ContentSegmenter::parseContent(text), ContentSegmenter::splitMarkdownSegment(text, "x")}) {
        ASSERT_EQ(segments.size(), 2);
        EXPECT_EQ(segments[0].kind.text + "\n\n" + segments[1].kind.text, text);
    }
}

// Each block is 12 000 UTF-16 units but 6000 characters. The limit counts characters, so the first
// piece is exactly one block and the cut falls at the separator.
TEST(Segmenter, LimitsCountCharactersNotUnits)
{
    // 6000 two-unit characters are 12 000 units but fewer than 8000 characters.
    QString emoji;
    for (int i = 0; i < 6000; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString text = emoji + "\n\n" + emoji;
    const ContentSegments segments = ContentSegmenter::splitMarkdownSegment(text, "x");
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].kind.text, emoji);

    // Over 50 000 characters nothing is detected.
    const QString huge = QString(50001, 'a') + "\\(x\\)";
    const ContentSegments whole = ContentSegmenter::parseContent(huge);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_EQ(whole[0].id, "md_full_" + h(huge));
}

// Surrounding whitespace is trimmed, but whitespace-only input comes back unchanged. Inline math
// inside \text{..} is lifted out by closing the text group before it and reopening after it.
// Groups left empty are dropped ("ab"), and nested braces are counted. An unclosed \( is moved
// into a separate text group. An unclosed or trailing \text{ is left as written.
TEST(Segmenter, SanitizeLatex)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"  x  ", "x"},
        {"\n\t", "\n\t"},
        {"\\text{if \\(x>0\\) then}", "\\text{if }x>0\\text{ then}"},
        {"\\text{plain}", "\\text{plain}"},
        {"\\text{a {b} \\(c\\)}+1", "\\text{a {b} }c+1"},
        {"\\text{open \\(x}", "\\text{open }\\text{\\(x}"},
        {"\\text{unclosed", "\\text{unclosed"},
        {"x\\text{", "x\\text{"},
        {"\\text{\\(a\\)\\(b\\)}", "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentSegmenter::sanitizeLatex(c.in), c.out) << c.in.toStdString();
}

// 10 000 five-character formulas make exactly 50 000 characters, still inside the limit.
// Back-to-back formulas give one segment each, with no empty markdown between them.
TEST(Segmenter, PathologicalInputsStayBounded)
{
    // 10 000 formulas.
    const QString many = QString("\\(x\\)").repeated(10000);  // exactly at the detection limit
    EXPECT_EQ(ContentSegmenter::parseContent(many).size(), 10000);

    // Thousands of unclosed openers, on one line and spread over lines.
    const QString unclosed = QString("\\( \\[ ").repeated(8000) + "\\)";
    // Only a non-empty result is checked; these inputs check that parsing finishes on thousands of
    // unmatched openers and fences.
    const ContentSegments u = ContentSegmenter::parseContent(unclosed);
    EXPECT_FALSE(u.isEmpty());
    const QString fences = QString("``` `a` \\(b\\)\n").repeated(3000);
    EXPECT_FALSE(ContentSegmenter::parseContent(fences).isEmpty());

    // A lone surrogate does not upset the detector.
    const QString broken = QString("a ") + QChar(0xD800) + " \\(x\\) b";
    EXPECT_FALSE(ContentSegmenter::parseContent(broken).isEmpty());
}

}  // namespace
