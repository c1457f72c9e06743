// What a message view derives from its message.
#include "message/MessageText.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvel;

// Streaming input with an unclosed tag still counts as found: everything after the tag becomes
// reasoning and the remainder is empty. Once the tag closes, the remainder keeps its leading
// newlines, and responseContent drops them so "\n\nword" shows as "word".
TEST(MessageText, InlineReasoningSplitsAtTheFirstClosingTag)
{
    const QString streaming = "<think>abc";
    auto split = MessageText::splitThink(streaming);
    EXPECT_TRUE(split.found);
    EXPECT_EQ(split.reasoning, "abc");
    EXPECT_EQ(split.remainder, "");

    const QString done = "<think>abc</think>\n\nword";
    split = MessageText::splitThink(done);
    EXPECT_EQ(split.reasoning, "abc");
    EXPECT_EQ(split.remainder, "\n\nword");
    EXPECT_EQ(MessageText::responseContent(false, done), "word");
    // With hasThoughts false and no separate thoughts, fullRawContent takes the reasoning from the
    // inline tag and joins it to the response with a blank line, so "abc" and "word" become
    // "abc\n\nword".
    EXPECT_EQ(MessageText::fullRawContent(false, QString(), done), "abc\n\nword");
    EXPECT_EQ(MessageText::thoughtsContent(false, QString(), done), "abc");
    // What the raw sheet shows and copies links citations to their sources.
    const QString cited = "Paris[1](#cite-1~https://en.wikipedia.org/wiki/Paris~Paris).";
    // The separate thoughts "why" come first, and the cite marker "#cite-1~url~title" is reduced
    // to the bare URL between its tildes.
    EXPECT_EQ(MessageText::fullRawContent(true, "why", cited), "why\n\nParis[1](https://en.wikipedia.org/wiki/Paris).");

    EXPECT_FALSE(MessageText::splitThink(" <think>abc").found);  // exact prefix only
    EXPECT_FALSE(MessageText::splitThink("<THINK>abc").found);
    // Only the first closing tag splits the text; any later closing tag stays in the remainder as
    // literal text.
    EXPECT_EQ(MessageText::splitThink("<think>a</think>b</think>c").remainder, "b</think>c");
}

TEST(MessageText, ThoughtsAndResponseForTheSheetsAndCopyActions)
{
    const struct {
        bool hasThoughts;
        QString thoughts, content, expectedThoughts, expectedResponse, expectedFull;
    } cases[] = {
        {true, "why", "answer", "why", "answer", "why\n\nanswer"},
        {true, "", "answer", "", "answer", "answer"},
        {true, "", "<think>inline</think>x", "inline", "", "inline"},
        {true, "why", "", "why", "", "why"},
        {false, "", "plain", "", "plain", "plain"},
        {false, "", "<think>still thinking", "still thinking", "<think>still thinking",
         "still thinking\n\n<think>still thinking"},
    };
    // SCOPED_TRACE tags any failure with the row's content, so a failing table row can be found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        // Each row feeds the same three inputs to all three accessors, so the thoughts sheet, the
        // response sheet and the full copy are checked against each other.
        EXPECT_EQ(MessageText::thoughtsContent(c.hasThoughts, c.thoughts, c.content), c.expectedThoughts);
        EXPECT_EQ(MessageText::responseContent(c.hasThoughts, c.content), c.expectedResponse);
        EXPECT_EQ(MessageText::fullRawContent(c.hasThoughts, c.thoughts, c.content), c.expectedFull);
    }
}

TEST(MessageText, LongMessageCardCountsWordsAndCutsThePreview)
{
    EXPECT_FALSE(MessageText::isLongMessage(QString(1199, u'a')));
    // The long-message threshold is inclusive at 1200 characters.
    EXPECT_TRUE(MessageText::isLongMessage(QString(1200, u'a')));
    // Characters, not UTF-16 units: 1,199 emoji are 2,398 units.
    QString emoji;
    for (int i = 0; i < 1199; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_FALSE(MessageText::isLongMessage(emoji));

    EXPECT_EQ(MessageText::wordCount("  one   two\nthree  "), 3);
    EXPECT_EQ(MessageText::wordCount(""), 0);
    // Whitespace beyond ASCII separates words too.
    EXPECT_EQ(MessageText::wordCount(QStringLiteral("one\u00A0two\u3000three\u2029four")), 4);

    // Surrounding whitespace is trimmed before measuring, so 180 padded characters fit exactly and
    // get no ellipsis.
    EXPECT_EQ(MessageText::longMessagePreview("  " + QString(180, u'x') + "  "), QString(180, u'x'));
    // At 181 characters the preview keeps 180 and appends a single U+2026 ellipsis.
    EXPECT_EQ(MessageText::longMessagePreview(QString(181, u'x')), QString(180, u'x') + QChar(0x2026));
    // The preview cuts at 180 characters, not units. Each of these characters is two UTF-16 units,
    // so the size is 180 × 2 + 1 for the ellipsis, which is 361.
    EXPECT_EQ(MessageText::longMessagePreview(emoji).size(), 180 * 2 + 1);
}

TEST(MessageText, ContentCasesInOrder)
{
    const struct {
        bool isUser;
        QString content;
        bool hasThoughts, isThinking, isLoading, isLast;
        const char* expected;
    } cases[] = {
        {false, "", false, false, true, true, "waiting"},
        {false, "", false, false, true, false, "none"},  // an empty answer that is not the one loading
        {false, "", false, true, true, true, "reasoning"},
        {false, "answer", true, false, false, false, "reasoning"},
        {false, "<think>abc", false, false, true, true, "inlineReasoning"},
        {true, QString(1200, u'a'), false, false, false, false, "longMessage"},
        {true, QString(1199, u'a'), false, false, false, false, "plain"},
        {false, QString(1200, u'a'), false, false, false, false, "plain"},
        {true, "", false, false, false, false, "none"},
    };
    // The rows show precedence. hasThoughts yields "reasoning" even when content exists. An
    // unclosed inline tag on the last loading message yields "inlineReasoning". The long-message
    // card applies to user messages only, so a 1200-character assistant reply stays "plain".
    for (const auto& c : cases)
        EXPECT_EQ(MessageText::contentCase(c.isUser, c.content, c.hasThoughts, c.isThinking, c.isLoading, c.isLast),
                  c.expected)
            << c.content.left(20).toStdString() << " " << c.expected;

    // With empty content the footer appears only when the second flag is set. With content, it is
    // hidden while the third and fourth flags are both true and shown once the fourth is false.
    EXPECT_FALSE(MessageText::showsFooter("", false, false, true));
    EXPECT_TRUE(MessageText::showsFooter("", true, false, true));
    EXPECT_FALSE(MessageText::showsFooter("answer", false, true, true));
    EXPECT_TRUE(MessageText::showsFooter("answer", false, true, false));
}

TEST(MessageText, ErrorKindsAndLinks)
{
    // Three phrasings of lost or missing connectivity match, while a rate-limit message does not.
    EXPECT_TRUE(MessageText::isConnectionError("The Internet connection appears to be offline."));
    EXPECT_TRUE(MessageText::isConnectionError("Network connection was lost."));
    EXPECT_TRUE(MessageText::isConnectionError("Unable to connect to the server"));
    EXPECT_FALSE(MessageText::isConnectionError("Rate limit exceeded. Please wait a moment and try again."));

    EXPECT_EQ(MessageText::linkTarget("https://example.com/a"), "https://example.com/a");
    // For the cite: form, the field between the tildes is percent-decoded and returned only if it
    // decodes to a URL. A plain https link passes through unchanged.
    EXPECT_EQ(MessageText::linkTarget("cite:1~https%3A%2F%2Fen.wikipedia.org%2Fwiki%2FBerlin~Berlin"),
              "https://en.wikipedia.org/wiki/Berlin");
    EXPECT_EQ(MessageText::linkTarget("cite:1"), "");        // no tildes: consumed, opens nothing
    EXPECT_EQ(MessageText::linkTarget("cite:1~%ZZ~t"), "");  // malformed encoding
    EXPECT_EQ(MessageText::linkTarget("cite:1~not%20a%20url~t"), "");

    // Durations are formatted with one decimal place, so 2.345 becomes "2.3s". A null QVariant
    // returns the given label unchanged.
    EXPECT_EQ(MessageText::thoughtForText(12.0, "Thinking"), "Thought for 12.0s");
    EXPECT_EQ(MessageText::thoughtForText(2.345, "Thinking"), "Thought for 2.3s");
    EXPECT_EQ(MessageText::thoughtForText(QVariant(), "Thoughts"), "Thoughts");
}

TEST(MessageText, APreviewLineShowsTheTextOfItsMarkdown)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"**Understanding the question** I need to", "Understanding the question I need to"},
        {"the question** and then *maybe* `code`", "the question and then maybe code"},
        {"## Plan\n- first step\n1. second", "Plan\nfirst step\nsecond"},
        {"> quoted __words__ ~~gone~~", "quoted words gone"},
        {"see [the docs](https://a.org/x) now", "see the docs now"},
        {"snake_case_name and 2*3*4 stay", "snake_case_name and 2*3*4 stay"},
        {"plain text", "plain text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageText::plainLine(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
