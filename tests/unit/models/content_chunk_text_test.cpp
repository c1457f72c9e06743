// A finished answer's blocks keep their texts as ranges of the answer's
// content; nothing read through a block may change when they do.
#include "models/Message.h"

#include "../../support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Blocks are complete unless the caller says otherwise. The id is read as Latin-1.
ContentChunk block(const char* id, ContentChunkType type, const QString& text, bool complete = true)
{
    return ContentChunk(QString::fromLatin1(id), std::move(type), text, complete);
}

// A finished answer whose blocks mostly appear verbatim, in order, in its content. "ü" takes one
// UTF-16 unit and the emoji takes two, so offsets into the content are not byte or character
// counts.
Message answer()
{
    Message m;
    m.role = MessageRole::assistant;
    // The content has "[1]" where block p2 holds "[link](#cite-1)", so p2's text cannot be found
    // in the content.
    m.content = QStringLiteral("Intro with ü and 😀\n\n```cpp\nint x;\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                               "Rewritten [1] here.\n\n- one\n- two\n\nTail still streaming");
    m.contentChunks = {
        block("p1", ContentChunkType::paragraph(), QStringLiteral("Intro with ü and 😀")),
        block("c1", ContentChunkType::codeBlock(QStringLiteral("cpp")), QStringLiteral("```cpp\nint x;\n```")),
        block("t1", ContentChunkType::table(), QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |")),
        // A block whose text was rewritten after it was cut keeps a copy.
        block("p2", ContentChunkType::paragraph(), QStringLiteral("Rewritten [link](#cite-1) here.")),
        block("l1", ContentChunkType::list(), QStringLiteral("- one\n- two")),
        block("working_current", ContentChunkType::paragraph(), QStringLiteral("Tail still streaming"), false),
    };
    return m;
}

}  // namespace

TEST(ContentChunkText, BlocksShareTheAnswersTextAndReadTheSame)
{
    const Message before = answer();
    Message m = before;
    shareChunkTextsWithContent(m);

    ASSERT_EQ(m.contentChunks.size(), before.contentChunks.size());
    EXPECT_EQ(m.contentChunks, before.contentChunks);
    // p2 keeps its own copy because its text is not in the content. The last block also keeps its
    // own copy: its text does match the end of the content, but the block is incomplete.
    const bool expectedSharing[] = {true, true, true, false, true, false};
    for (qsizetype i = 0; i < m.contentChunks.size(); ++i) {
        const ContentChunk& c = m.contentChunks[i];
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(c.isSharingText(), expectedSharing[i]);
        // Whether a block shares its text or not, its content, size and JSON must match the
        // unshared original.
        EXPECT_EQ(c.content(), before.contentChunks[i].content());
        EXPECT_EQ(c.contentSize(), before.contentChunks[i].content().size());
        Json j;
        Json k;
        to_json(j, c);
        to_json(k, before.contentChunks[i]);
        EXPECT_EQ(j, k);
    }
    // Sharing is idempotent, and the content itself is not copied.
    shareChunkTextsWithContent(m);
    EXPECT_EQ(m.contentChunks, before.contentChunks);
    // The first block starts at offset 0 of the content, so a shared view points at the start of
    // the message's own buffer. That shows the content was not copied.
    EXPECT_EQ(m.contentChunks[0].contentView().data(), m.content.constData());
}

TEST(ContentChunkText, ChangingTheMessageOrTheBlockLaterLeavesTheOtherAlone)
{
    Message m = answer();
    shareChunkTextsWithContent(m);
    const QString code = m.contentChunks[1].content();

    // Changing the message's content after sharing must not reach the blocks; the code block still
    // reads "int x;".
    m.content.replace(QStringLiteral("int x;"), QStringLiteral("long y;"));
    m.content.append(QStringLiteral(" more"));
    EXPECT_EQ(m.contentChunks[1].content(), code);

    Message other = answer();
    shareChunkTextsWithContent(other);
    // Setting a block's text breaks the sharing for that block only. The message content and the
    // other blocks are untouched.
    other.contentChunks[0].setContent(QStringLiteral("Replaced"));
    EXPECT_FALSE(other.contentChunks[0].isSharingText());
    EXPECT_EQ(other.contentChunks[0].content(), QStringLiteral("Replaced"));
    EXPECT_EQ(other.content, answer().content);
    EXPECT_EQ(other.contentChunks[1].content(), code);
}

TEST(ContentChunkText, BlocksOutOfOrderOrMissingKeepTheirOwnText)
{
    Message m;
    // "x" holds a text that appears nowhere in the content, and "e" holds an empty text; neither
    // may end up sharing.
    m.content = QStringLiteral("alpha\n\nbeta\n\ngamma");
    m.contentChunks = {
        block("b", ContentChunkType::paragraph(), QStringLiteral("beta")),
        block("a", ContentChunkType::paragraph(), QStringLiteral("alpha")),
        block("g", ContentChunkType::paragraph(), QStringLiteral("gamma")),
        block("x", ContentChunkType::paragraph(), QStringLiteral("gamma and more")),
        block("e", ContentChunkType::paragraph(), QString()),
    };
    const QList<ContentChunk> before = m.contentChunks;
    shareChunkTextsWithContent(m);
    EXPECT_EQ(m.contentChunks, before);
    // Blocks are looked for in order: "beta" is found, then "alpha" is not
    // after it; "gamma" is; nothing is left for the rest.
    const bool expectedSharing[] = {true, false, true, false, false};
    for (qsizetype i = 0; i < m.contentChunks.size(); ++i)
        EXPECT_EQ(m.contentChunks[i].isSharingText(), expectedSharing[i]) << i;
}
