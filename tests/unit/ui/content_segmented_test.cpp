// The message body's segments: when the segmenter runs and what the cache holds.
#include "content/ContentSegmenter.h"
#include "content/MarkdownRenderCache.h"
#include "content/SegmentedContent.h"
#include "platform/LowMemorySignal.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

// Builds SegmentedContent models over one shared cache and counts how often the segmenter actually
// runs, so tests can tell a cache hit from a fresh parse.
class SegmentedContentTest : public ::testing::Test {
protected:
    std::unique_ptr<SegmentedContent> make(const QString& text, bool streaming)
    {
        auto model = std::make_unique<SegmentedContent>();
        // Every model from one fixture points at m_cache, which is how two models with the same
        // text end up sharing one entry.
        model->setCache(&m_cache);
        // Wraps the real parser only to count its calls in m_parses.
        model->setSegmenter([this](const QString& t) {
            ++m_parses;
            return ContentSegmenter::parseContent(t);
        });
        model->setContent(text);
        model->setIsStreaming(streaming);
        // Called after content and streaming are set; for finished text the tests find the
        // segmenter already run once by the time this returns.
        model->componentComplete();
        return model;
    }

    MarkdownRenderCache m_cache;
    int m_parses = 0;
};

TEST_F(SegmentedContentTest, StreamingNeverSegmentsNorCaches)
{
    auto model = make("Area \\(x\\)", true);
    model->setContent("Area \\(x\\) and more");
    EXPECT_FALSE(model->hasSegments());
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(m_parses, 0);
    EXPECT_EQ(m_cache.count(), 0);

    // The stream ends: segmented once, cached under the text's key.
    model->setIsStreaming(false);
    EXPECT_TRUE(model->hasSegments());
    // segments() keeps every piece, three here, while rows merge inline formulas into their run,
    // so the two counts differ.
    EXPECT_EQ(model->segments().size(), 3);
    EXPECT_EQ(model->rowCount(), 1);  // the formula flows inside its sentence
    EXPECT_EQ(m_parses, 1);
    EXPECT_TRUE(m_cache.get(MarkdownRenderCache::key("Area \\(x\\) and more")));
}

TEST_F(SegmentedContentTest, SameTextSharesOneEntryUntilLowMemory)
{
    const QString text = "| a |\n|---|\n| \\(x\\) |\n";
    auto first = make(text, false);
    auto second = make(text, false);
    // The second model found the first one's entry, so the parser ran only once.
    EXPECT_EQ(m_parses, 1);
    EXPECT_EQ(m_cache.count(), 1);
    EXPECT_EQ(second->segments(), first->segments());

    // The low-memory signal is process-wide, yet it empties this fixture's cache, so the next
    // model parses again.
    LowMemorySignal::shared().notifyLowMemory();
    EXPECT_EQ(m_cache.count(), 0);
    auto third = make(text, false);
    EXPECT_EQ(m_parses, 2);
    // Views already showing segments keep them.
    EXPECT_TRUE(first->hasSegments());
}

TEST_F(SegmentedContentTest, RolesDescribeEachSegment)
{
    auto model = make("A \\[x^2\\]\n\n| h | k |\n|:-:|---|\n| 1 | 2 |\n", false);
    // The rows are the text before the display formula, the formula, the blank lines after it and
    // the table.
    ASSERT_EQ(model->rowCount(), 4);
    const auto roles = model->roleNames();
    // Roles are looked up by their names, so renaming a role breaks these reads.
    auto value = [&](int row, const char* role) { return model->data(model->index(row), roles.key(role)); };
    EXPECT_EQ(value(0, "kind").toString(), "markdown");
    EXPECT_EQ(value(1, "kind").toString(), "latex");
    EXPECT_EQ(value(1, "text").toString(), "x^2");
    EXPECT_TRUE(value(1, "isDisplay").toBool());
    EXPECT_EQ(value(3, "kind").toString(), "table");
    const QVariantMap table = value(3, "table").toMap();
    EXPECT_EQ(table["headers"].toStringList(), (QStringList{"h", "k"}));
    // A :-: separator reads as center.
    EXPECT_EQ(table["alignments"].toList().first().toString(), "center");
    EXPECT_EQ(table["rows"].toList().first().toStringList(), (QStringList{"1", "2"}));
    EXPECT_TRUE(value(3, "segmentId").toString().startsWith("table_"));
}

TEST_F(SegmentedContentTest, InlineFormulasFlowInsideOneMarkdownRow)
{
    // Display formulas and tables end a run; inline formulas become
    // placeholders of the run they sit in, in order; stray placeholder
    // characters in the text itself are neutralised.
    const QString text = QStringLiteral("Euler's identity links \\(e\\), \\(i\\) and \\(\\pi\\):\n\n"
                                        "\\[e^{i\\pi}+1=0\\]\n\n- a list item with \\(x^2\\) inside \uE000\n");
    auto model = make(text, false);
    const auto roles = model->roleNames();
    auto value = [&](int row, const char* role) { return model->data(model->index(row), roles.key(role)); };
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(value(0, "kind").toString(), "markdown");
    // Placeholders are numbered from U+E000 within each run, which is why the list row further
    // down starts again at U+E000.
    EXPECT_EQ(value(0, "text").toString(), QStringLiteral("Euler's identity links \uE000, \uE001 and \uE002:\n\n"));
    EXPECT_EQ(value(0, "formulas").toStringList(), (QStringList{"e", "i", "\\pi"}));
    EXPECT_EQ(value(0, "segmentId").toString(), model->segments().first().id);
    EXPECT_EQ(value(1, "kind").toString(), "latex");
    EXPECT_TRUE(value(1, "isDisplay").toBool());
    // The stray U+E000 written in the source comes back as U+FFFD, so it cannot be read as a
    // placeholder.
    EXPECT_EQ(value(2, "text").toString(), QStringLiteral("\n\n- a list item with \uE000 inside \uFFFD\n"));
    EXPECT_EQ(value(2, "formulas").toStringList(), QStringList{"x^2"});
}

}  // namespace
}  // namespace quorvel
