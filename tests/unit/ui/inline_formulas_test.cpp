// Inline formulas inside Markdown: each placeholder becomes the typeset
// formula as an image whose baseline sits on the text's.
#include "markdown/InlineFormulas.h"
#include "markdown/MarkdownDocumentBuilder.h"
#include "math/MathTypesetter.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(InlineFormulas, PaddingPutsTheFormulaBaselineOnTheLine)
{
    // Line 24 high with 5 below the baseline.
    const struct {
        qreal height, depth;
        qreal top, bottom;
    } cases[] = {
        {14, 0, 0, 5},   // fits: lifted by the descent
        {18, 4, 0, 1},   // fits with its own depth
        {30, 6, 0, 4},   // taller and deeper: the line grows evenly, a little padding below
        {40, 2, 0, 22},  // much taller, shallow: padding below evens out the growth
        {10, 9, 22, 0},  // short but deep: padding above
    };
    for (const auto& c : cases) {
        const auto p = InlineFormulas::baselinePadding(c.height, c.depth, 24, 5);
        EXPECT_DOUBLE_EQ(p.top, c.top) << c.height << "/" << c.depth;
        EXPECT_DOUBLE_EQ(p.bottom, c.bottom) << c.height << "/" << c.depth;
        // Aligned to the line's bottom, the baseline ends up `descent` above it
        // (for a line that grows, measured in the grown line).
        const qreal imageHeight = p.top + c.height + p.bottom;
        const qreal grown = std::max<qreal>(0, imageHeight - 24) / 2;
        EXPECT_NEAR(p.bottom + c.depth, 5 + grown, 1e-9) << c.height << "/" << c.depth;
    }
}

TEST(InlineFormulas, PlaceholdersBecomeImagesOnceTypesetAndSourceUntilThen)
{
    QTextDocument doc;
    QObject owner;
    int arrivals = 0;
    // Formulas no other test typesets, so the first build finds none ready.
    const QStringList formulas{"x^{2}_{inline}", "\\frac{a_{inline}}{b}"};
    const QString markdown = QStringLiteral("Area \uE000 and *ratio \uE001*, then text.");
    {
        InlineFormulas objects(doc, formulas, Qt::black, &owner, [&] { ++arrivals; });
        MarkdownDocumentBuilder::build(doc, markdown, MarkdownStyle{}, &objects);
    }
    // Not typeset yet: the sources stand in, and the owner hears when they are ready.
    EXPECT_TRUE(doc.toPlainText().contains("x^{2}_{inline}")) << doc.toPlainText().toStdString();
    ASSERT_TRUE(MathTypesetter::shared().waitForIdle(60000));
    EXPECT_EQ(arrivals, 2);

    // Built again, as the owner does when they arrive: two images, no source.
    InlineFormulas objects(doc, formulas, Qt::black, &owner, [] {});
    MarkdownDocumentBuilder::build(doc, markdown, MarkdownStyle{}, &objects);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Area \uFFFC and ratio \uFFFC, then text."));
    int images = 0;
    for (QTextBlock::iterator it = doc.begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (!f.isImageFormat())
            continue;
        ++images;
        const QTextImageFormat image = f.toImageFormat();
        EXPECT_EQ(image.verticalAlignment(), QTextCharFormat::AlignBottom);
        EXPECT_GT(image.width(), 4);
        EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(image.name())).isNull());
    }
    EXPECT_EQ(images, 2);
    // All on one line at a reading width: they flow inside the sentence.
    doc.setTextWidth(390);
    doc.documentLayout()->documentSize();
    EXPECT_EQ(doc.begin().layout()->lineCount(), 1);
}

}  // namespace
}  // namespace quorvel
