// The Markdown document builder: structure and formats of what it writes.
#include "markdown/CodeHighlighter.h"
#include "markdown/MarkdownDocumentBuilder.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <string>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Fills a default MarkdownStyle with the dark-mode flag and code theme, then builds `markdown`
// into `doc`, which replaces what was there (see RebuildReplacesAndBadInputIsHarmless). The
// returned pointer is only for convenience; every test here ignores it.
QTextDocument* build(QTextDocument& doc, const QString& markdown, bool dark = false,
                     CodeHighlighter::Theme theme = CodeHighlighter::Theme::standard)
{
    MarkdownStyle style;
    style.isDarkMode = dark;
    style.codeTheme = theme;
    MarkdownDocumentBuilder::build(doc, markdown, style);
    return &doc;
}

// The character format at the first occurrence of `text`.
QTextCharFormat formatAt(const QTextDocument& doc, const QString& text)
{
    // A cursor's charFormat() reports the format of the character before its position. Moving to
    // selectionStart() + 1 therefore reads the first character of the match and not the character
    // in front of it. EXPECT (not ASSERT) lets the test go on and report every missing text.
    const QTextCursor found = doc.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor c(found);
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

// Only top-level frames, which is where code block frames and tables land. Frames nested inside
// them are not listed.
QList<QTextFrame*> childFrames(const QTextDocument& doc)
{
    return doc.rootFrame()->childFrames();
}

// One document holds a heading, every inline span kind, a quote, a rule and entity references, so
// each can be checked by the text it carries.
TEST(MarkdownDocument, BlocksAndSpans)
{
    QTextDocument doc;
    build(doc, "# Title\n\nSome *em* and **strong** and ~~gone~~ and `code` and [link](https://a.org).\n\n"
               "> quoted\n\n---\n\nA &amp; B &#x41; &bogus;\n");
    // The first plain-text line is just "Title", so the "# " marker is not written into the text.
    EXPECT_EQ(doc.toPlainText().section(u'\n', 0, 0), "Title");
    const QTextBlock heading = doc.begin();
    EXPECT_EQ(heading.blockFormat().headingLevel(), 1);
    // Pins the exact pixel size the builder gives a level-1 heading, not just "bigger than body".
    EXPECT_EQ(formatAt(doc, "Title").property(QTextFormat::FontPixelSize).toInt(), 32);
    EXPECT_TRUE(formatAt(doc, "em").fontItalic());
    EXPECT_EQ(formatAt(doc, "strong").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(doc, "gone").fontStrikeOut());
    // Inline code gets a background brush and the monospace family of a default MarkdownStyle.
    // Because of that, the helper and the builder must agree on that default.
    EXPECT_TRUE(formatAt(doc, "code").background().style() != Qt::NoBrush);
    EXPECT_EQ(formatAt(doc, "code").fontFamilies().toStringList(),
              QStringList{MarkdownStyle().monospaceFont().family()});
    const QTextCharFormat link = formatAt(doc, "link");
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), "https://a.org");
    // Quoted text is drawn in a colour of its own, not plain black.
    EXPECT_NE(formatAt(doc, "quoted").foreground().color(), QColor(Qt::black));
    // Named and numeric references are decoded and unknown ones stay literal. For example, "A
    // &amp; B &#x41; &bogus;" becomes "A & B A &bogus;".
    EXPECT_TRUE(doc.toPlainText().contains("A & B A &bogus;"));
    // The final block has no bottom margin, so no empty space trails the last paragraph.
    EXPECT_EQ(doc.lastBlock().blockFormat().bottomMargin(), 0);
}

TEST(MarkdownDocument, NestedListsAndTasks)
{
    QTextDocument doc;
    build(doc, "1. one\n2. two\n   - inner\n   - [x] done\n3. three\n");
    QList<QTextList*> lists;
    // Blocks of one list share one QTextList pointer, so the contains() check keeps one entry per
    // list, in document order.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.textList() && !lists.contains(b.textList()))
            lists.append(b.textList());
    }
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0]->format().style(), QTextListFormat::ListDecimal);
    // Three items: the nested bullets do not split the outer list, and "3. three" continues it.
    EXPECT_EQ(lists[0]->count(), 3);
    EXPECT_EQ(lists[1]->format().style(), QTextListFormat::ListDisc);
    // Nesting shows as a larger list indent, not as a different block margin.
    EXPECT_GT(lists[1]->format().indent(), lists[0]->format().indent());
    // A checked task is written as a fixed prefix character before its text, in place of the "[x]"
    // syntax.
    EXPECT_TRUE(doc.toPlainText().contains(QString::fromUtf8("\xE2\x98\x91 done")));
}

TEST(MarkdownDocument, CodeBlocksAreFramedAndColouredWhenFinal)
{
    // The closing fence makes this a finished code block, which is the case that gets highlighted.
    const QString markdown = "```python\ndef f(x):\n    return 42  # answer\n```\n";
    QTextDocument standard;
    build(standard, markdown, true);
    // The code block becomes exactly one top-level frame whose background carries the code colour.
    ASSERT_EQ(childFrames(standard).size(), 1);
    EXPECT_EQ(childFrames(standard)[0]->frameFormat().background().color(), QColor(0x2C, 0x2C, 0x2E));
    // Token colours are CodeHighlighter::color for the dark-mode palette. Builder and highlighter
    // must therefore use the same table.
    EXPECT_EQ(formatAt(standard, "def").foreground().color(),
              CodeHighlighter::color(CodeHighlighter::Token::keyword, true));
    EXPECT_EQ(formatAt(standard, "42").foreground().color(),
              CodeHighlighter::color(CodeHighlighter::Token::number, true));
    EXPECT_EQ(formatAt(standard, "# answer").foreground().color(),
              CodeHighlighter::color(CodeHighlighter::Token::comment, true));
    // The code text, indentation included, is kept verbatim.
    EXPECT_TRUE(standard.toPlainText().contains("def f(x):\n    return 42  # answer"));

    QTextDocument plain;
    // With the plain theme, keywords and numbers both come out white in dark mode, so no token
    // colouring is applied.
    build(plain, markdown, true, CodeHighlighter::Theme::plain);
    EXPECT_EQ(formatAt(plain, "def").foreground().color(), QColor(Qt::white));
    EXPECT_EQ(formatAt(plain, "42").foreground().color(), QColor(Qt::white));
}

TEST(MarkdownDocument, PipeTablesBecomeTextTables)
{
    QTextDocument doc;
    // The last row "| 3 |" has one cell. The table still has 2 columns (taken from the header) and
    // 3 rows (header plus two body rows).
    build(doc, "| a | b |\n|:-:|--:|\n| 1 | 2 |\n| 3 |\n");
    ASSERT_EQ(childFrames(doc).size(), 1);
    auto* table = qobject_cast<QTextTable*>(childFrames(doc)[0]);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    // The short row's only cell lands in column 0, and column 1 of that row stays empty.
    EXPECT_EQ(table->cellAt(2, 0).firstCursorPosition().block().text(), "3");
    // Masking drops vertical flags. ":-:" centres column 0, header cell included.
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
}

TEST(MarkdownDocument, NoMathOrHtmlRecognised)
{
    QTextDocument doc;
    // In C++ this is the Markdown "\(y\)". The backslash escapes the parenthesis and disappears,
    // while "$x$" and the HTML tags stay literal text.
    build(doc, "$x$ and <b>raw</b> and \\(y\\)");
    EXPECT_EQ(doc.toPlainText(), "$x$ and <b>raw</b> and (y)");
}

TEST(MarkdownDocument, RebuildReplacesAndBadInputIsHarmless)
{
    QTextDocument doc;
    // A second build on the same document replaces the first text rather than appending to it.
    build(doc, "first");
    build(doc, "second");
    EXPECT_EQ(doc.toPlainText(), "second");

    // Empty input leaves an empty document.
    build(doc, "");
    EXPECT_EQ(doc.toPlainText(), "");
    // Lone surrogates, NUL characters and deep nesting.
    QString odd = QString("a") + QChar(0xD800) + QChar(0) + "b\n\n" + QString(">").repeated(2000) + " deep\n\n" +
                  QString("- ").repeated(500) + "x";
    // 2000 nested quote markers and 500 nested list markers must still finish and keep the
    // innermost text.
    build(doc, odd);
    EXPECT_TRUE(doc.toPlainText().contains("deep"));
}

TEST(CodeHighlighter, TokensByLanguage)
{
    using T = CodeHighlighter::Token;
    // Each span from highlight() becomes "token:text", so a list comparison checks both the kind
    // and the exact extent. Text that is no token, such as identifiers and operators, yields no
    // span.
    auto tokens = [](const QString& code, const QString& lang) {
        QStringList out;
        for (const auto& s : CodeHighlighter::highlight(code, lang))
            out << QString::number(int(s.token)) + ":" + code.mid(s.start, s.length);
        return out;
    };
    auto t = [](T token, const QString& text) { return QString::number(int(token)) + ":" + text; };
    // The escaped quote does not end the string, so the string span covers all of "s\"q" with its
    // quotes.
    EXPECT_EQ(tokens("int x = 3; // c\n\"s\\\"q\"", "cpp"),
              (QStringList{t(T::type, "int"), t(T::number, "3"), t(T::comment, "// c"), t(T::string, "\"s\\\"q\"")}));
    // The upper-case language name still selects SQL rules. Identifiers "a" and "t" get no span.
    EXPECT_EQ(tokens("SELECT a FROM t -- note", "SQL"),
              (QStringList{t(T::keyword, "SELECT"), t(T::keyword, "FROM"), t(T::comment, "-- note")}));
    // An unterminated string runs to the end of the code. The digit inside the identifier "x1" is
    // not a number token.
    EXPECT_EQ(tokens("x1 = 'open", "python"), (QStringList{t(T::string, "'open")}));
    // An unclosed block comment likewise runs to the end.
    EXPECT_EQ(tokens("/* never closed", "js"), (QStringList{t(T::comment, "/* never closed")}));
}

TEST(MarkdownDocument, ListsStartingElsewhereHangTheirNumbersLikeOtherLists)
{
    // Qt 6.4 lists count from 1, so a list starting at 7 is numbered by hand;
    // its number hangs in the margin as a list marker does.
    QTextDocument doc;
    // The number is part of the block text, not a QTextList marker.
    build(doc, "7. seventh item\n8. eighth item\n");
    const QTextBlock first = doc.begin();
    EXPECT_EQ(first.text(), "7. seventh item");
    // Indent 1 with a negative text indent hangs the first line, number included, to the left of
    // the item text by more than 5 pixels.
    EXPECT_EQ(first.blockFormat().indent(), 1);
    EXPECT_LT(first.blockFormat().textIndent(), -5);
    EXPECT_EQ(first.next().text(), "8. eighth item");
}

TEST(MarkdownDocument, WideListNumbersStayInsideTheText)
{
    // Numbers of three or four digits need more room than one indent; the
    // list makes it, so no number reaches past the left edge.
    const struct {
        int start;
        int count;
    } cases[] = {{1, 9}, {1, 120}, {1, 1002}, {998, 5}, {7, 3}};
    for (const auto& c : cases) {
        QString markdown;
        for (int i = 0; i < c.count; ++i)
            markdown += QStringLiteral("%1. item text\n").arg(c.start + i);
        // A paragraph indented under the last item, so continuation blocks are checked too.
        markdown += QStringLiteral("   nested paragraph\n");
        QTextDocument doc;
        build(doc, markdown);
        doc.setTextWidth(390);
        const QFontMetricsF metrics(MarkdownStyle().bodyFont());
        // The room the largest number needs. For {998, 5} that is the advance of "1002. ".
        const qreal widest = metrics.horizontalAdvance(QString::number(c.start + c.count - 1) + ". ");
        int items = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QTextBlockFormat f = b.blockFormat();
            // List blocks take their indent from the list format, other blocks from their own
            // block format.
            const int indent = b.textList() ? b.textList()->format().indent() : f.indent();
            const qreal textStart = f.leftMargin() + indent * doc.indentWidth();
            // The 0.5 allows for rounding between the font metrics and the layout's margins.
            ASSERT_GE(textStart + 0.5, widest) << c.start << "+" << c.count << ": " << b.text().toStdString();
            // A number written by hand starts at the block's first line.
            if (!b.textList()) {
                // textIndent is negative for a hanging number, so this keeps that first line from
                // starting left of zero.
                EXPECT_GE(textStart + f.textIndent(), 0) << b.text().toStdString();
            }
            // Items are list blocks or hand-numbered blocks, and their total must equal the number
            // of items written.
            items += b.textList() || b.text().contains(". item") ? 1 : 0;
        }
        EXPECT_EQ(items, c.count);
    }
}

TEST(MarkdownDocument, AnItemWithoutTextYetIsNotDrawnAtTheEnd)
{
    const struct {
        const char* markdown;
        const char* text;  // the document's plain text
        int listBlocks;
    } cases[] = {
        {"Intro\n\n- ", "Intro", 0},
        {"- one\n- ", "one", 1},
        {"- one\n-\n", "one", 1},
        {"1. a\n2.", "a", 1},
        {"> - a\n> - ", "a", 1},
        // Not items: a heading's underline, and text.
        {"Title\n-", "Title", 0},
        {"Costs\n*", "Costs *", 0},
        // An empty item before others is drawn, as Markdown has it.
        {"- \n- b", "\nb", 2},
    };
    // The cases cover a trailing marker with no text yet (at the end of plain text, a list or a
    // quote, and a bare "-" or "2."), a setext underline, a lone "*" joined to the paragraph, and
    // an empty item that precedes another, which is kept.
    for (const auto& c : cases) {
        QTextDocument doc;
        build(doc, QString::fromUtf8(c.markdown));
        int listBlocks = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            listBlocks += b.textList() ? 1 : 0;
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.text)) << c.markdown;
        EXPECT_EQ(listBlocks, c.listBlocks) << c.markdown;
    }
}

// Everything a build writes that shows: each block's text, formats and list,
// each run of text with its format, the frames and tables.
// Every paragraph, heading, list item and cell reads in the direction of its
// own text, inside a view whose own direction is left to right (a TextEdit
// gives its document that default): right-to-left ones aligned right with
// their bullets on the right, the others on the left, in the same list.
TEST(MarkdownDocument, EachBlockTakesItsDirectionFromItsOwnText)
{
    QTextDocument doc;
    QTextOption viewDefault = doc.defaultTextOption();
    viewDefault.setTextDirection(Qt::LeftToRight);
    // The document starts left-to-right as a whole, so every right-to-left block must get its
    // direction from its own text.
    doc.setDefaultTextOption(viewDefault);
    build(doc, QStringLiteral("# عنوان\n\n"
                              "هذه فقرة عربية.\n\n"
                              "English paragraph.\n\n"
                              "- פריט בעברית\n"
                              "- 中文项目\n"
                              "- عنصر **bold** after\n"
                              "- 42 שנים\n\n"
                              "| اسم | name |\n|---|---|\n| قيمة | value |\n\n"
                              "```\n// تعليق\n```\n"));
    // At 600 wide, a right-aligned first line starts past 300 and a left-aligned one before 100.
    doc.setTextWidth(600);
    doc.size();  // lays it out
    const struct {
        const char* text;
        Qt::LayoutDirection direction;
    } cases[] = {
        {"عنوان", Qt::RightToLeft},
        {"هذه فقرة", Qt::RightToLeft},
        {"English paragraph.", Qt::LeftToRight},
        {"פריט", Qt::RightToLeft},
        {"中文项目", Qt::LeftToRight},
        {"عنصر", Qt::RightToLeft},
        {"42 שנים", Qt::RightToLeft},
        {"اسم", Qt::RightToLeft},
        {"name", Qt::LeftToRight},
        {"// تعليق", Qt::LeftToRight},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // find() locates the block holding that text, wherever it is: heading, item, cell or code
        // frame.
        const QTextBlock block = doc.find(text).block();
        ASSERT_TRUE(block.isValid()) << c.text;
        EXPECT_EQ(block.textDirection(), c.direction) << c.text;
        // Starts from its own side (a list's indent, where its bullet goes,
        // on that side too); cells are too narrow to tell.
        if (QTextCursor(block).currentTable())
            continue;
        // naturalTextRect().left() is where the laid-out text of the first line begins. "42 שנים"
        // counts as right-to-left although it opens with digits, and the code line stays
        // left-to-right despite its Arabic.
        const qreal left = block.layout()->lineAt(0).naturalTextRect().left();
        if (c.direction == Qt::RightToLeft)
            EXPECT_GT(left, 300) << c.text;
        else
            EXPECT_LT(left, 100) << c.text;
    }
}

// Compares what shows, not how it was produced: block count, then each block's text, formats and
// list membership with its item number, then every fragment, then the top-level frames. An ASSERT
// here only leaves this helper, so callers check HasFatalFailure() afterwards.
void expectSameDocument(const QTextDocument& got, const QTextDocument& want, const std::string& where)
{
    ASSERT_EQ(got.blockCount(), want.blockCount()) << where;
    for (QTextBlock a = got.begin(), b = want.begin(); a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
        ASSERT_EQ(a.text(), b.text()) << where;
        EXPECT_EQ(a.blockFormat(), b.blockFormat()) << where << " block " << a.blockNumber();
        EXPECT_EQ(a.charFormat(), b.charFormat()) << where << " block " << a.blockNumber();
        EXPECT_EQ(a.textList() != nullptr, b.textList() != nullptr) << where;
        if (a.textList() && b.textList()) {
            EXPECT_EQ(a.textList()->format(), b.textList()->format()) << where;
            EXPECT_EQ(a.textList()->itemNumber(a), b.textList()->itemNumber(b)) << where;
        }
        QTextBlock::iterator i = a.begin(), j = b.begin();
        // Fragments are walked in lockstep, so runs must split at the same places with the same
        // formats.
        for (; !i.atEnd() && !j.atEnd(); ++i, ++j) {
            EXPECT_EQ(i.fragment().text(), j.fragment().text()) << where;
            EXPECT_EQ(i.fragment().charFormat(), j.fragment().charFormat()) << where;
        }
        // Both blocks must run out of fragments together, so neither has an extra run.
        EXPECT_TRUE(i.atEnd() && j.atEnd()) << where << " block " << a.blockNumber();
    }
    const QList<QTextFrame*> gotFrames = got.rootFrame()->childFrames();
    const QList<QTextFrame*> wantFrames = want.rootFrame()->childFrames();
    ASSERT_EQ(gotFrames.size(), wantFrames.size()) << where;
    for (qsizetype i = 0; i < gotFrames.size(); ++i) {
        EXPECT_EQ(gotFrames[i]->frameFormat(), wantFrames[i]->frameFormat()) << where;
        // The same start position puts each frame at the same place in the text, not just with the
        // same format.
        EXPECT_EQ(gotFrames[i]->firstPosition(), wantFrames[i]->firstPosition()) << where;
    }
}

// A text arriving a few characters at a time: each step either adds the new
// characters to the document built so far or, when more than that changed,
// builds it again, and either way holds what a build of the whole text
// holds. Prose grows by appends nearly always.
TEST(MarkdownDocument, AGrowingTextExtendedByAppendsIsWhatABuildWrites)
{
    const QString prose = QStringLiteral(
        "## Section 1\n\n1. This paragraph is part of a long demo answer. It exists to show how the app copes "
        "with a lot of streamed text: the answer is cut into blocks while it arrives.\n\n");
    // piece is passed unchanged to trace, buildTraced and build, and stays -1 unless a case sets
    // it. step is how many characters each growth step adds. minAppends is the least share of
    // steps that must extend rather than rebuild.
    struct Case {
        const char* name;
        QString text;
        int piece = -1;
        int step = 1;
        double minAppends = 0;  // the share of steps expected to append
    };
    const QList<Case> cases = {
        {"prose", prose + "Plain words, then more words and yet more, until the line wraps twice over.", -1, 1, 0.85},
        {"prose by words", prose.repeated(3), -1, 7, 0.5},
        {"spans", "Some *em* and **strong** words, `code spans`, ~~struck~~ and [a link](https://a.org \"t\") "
                  "then <https://b.org> and www.example.com/path and mail@example.org, A &amp; B &#x41; &bog"},
        {"breaks", "First line  \nsecond line\nthird line\\\nfourth\n\nNext paragraph\n===\n\nAfter\n---\n"},
        {"lists", "- one\n- two\n  - nested *deep* item\n- [ ] task\n- [x] done\n\n3. three\n4. four\n10. ten"},
        {"quotes and rules", "> quoted *text* here\n> more\n\n---\n\n***\n\nText after _the_ rule."},
        {"code", "Before:\n\n```python\nprint(1)\n```\n\n    indented code\n\nAfter the code, words."},
        {"table", "| a | b |\n|---|---|\n| 1 | 2 |\n\nBelow the table."},
        {"directions", "123 مرحبا بالعالم\n\n- English item\n- פריט בעברית"},
        {"parts", "One part\u001eAnother *part*\u001e- a list part"},
        {"first piece", "Intro text here.\n\n```\ncode\n```\n\nOutro text, longer.", 0},
        {"later piece", "Intro text here.\n\n```\ncode\n```\n\nOutro text, longer.", 2},
    };
    // One plain-theme style serves both the grown and the whole builds, so they differ only in how
    // they were reached.
    MarkdownStyle style;
    style.codeTheme = CodeHighlighter::Theme::plain;
    for (const Case& c : cases) {
        QTextDocument grown;
        MarkdownDocumentBuilder::Trace trace;
        QString built;
        int steps = 0;
        int appends = 0;
        for (qsizetype end = 1; end <= c.text.size(); end += c.step) {
            const QString text = c.text.left(end);
            // The trace of the new prefix is computed without touching any document and is then
            // handed to extend().
            const MarkdownDocumentBuilder::Trace next = MarkdownDocumentBuilder::trace(text, c.piece);
            ++steps;
            // The first step always rebuilds because nothing is built yet. After that, extend()
            // appends from the old trace to the new one, and returning false means more than an
            // append changed, which forces a full traced build.
            if (!built.isEmpty() && MarkdownDocumentBuilder::extend(grown, trace, next)) {
                ++appends;
                trace = next;
            } else {
                trace = MarkdownDocumentBuilder::buildTraced(grown, text, style, c.piece);
                // A traced build must report the same trace that trace() computes for that text.
                EXPECT_EQ(trace, next);
            }
            built = text;
            QTextDocument whole;
            // Reference: a fresh build of the same prefix and piece, with no highlighter argument.
            MarkdownDocumentBuilder::build(whole, text, style, nullptr, c.piece);
            expectSameDocument(grown, whole, std::string(c.name) + " at " + std::to_string(end));
            // Stops at the first fatal mismatch, since the helper's ASSERT can only return from
            // the helper.
            if (HasFatalFailure())
                return;
        }
        // For example, "prose" needs at least 85% of its steps to be appends. Cases left at 0 only
        // check that the documents match.
        EXPECT_GE(appends, c.minAppends * steps) << c.name << ": " << appends << " of " << steps;
    }
}

}  // namespace
}  // namespace quorvel
