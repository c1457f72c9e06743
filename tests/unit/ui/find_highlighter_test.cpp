// Find marks drawn into a text view's document.
#include "find/FindHighlighter.h"
#include "markdown/MarkdownDocumentBuilder.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace quorvel;

TEST(FindHighlighter, MarksKeepTheBackgroundsOfTheirBlock)
{
    // A view draws a block that has marks with those marks alone, so the
    // inline code's own background must come with them.
    QTextDocument document;
    MarkdownDocumentBuilder::build(document, QStringLiteral("Write `#reasoning` to see the model think."), MarkdownStyle());
    document.setTextWidth(390);
    FindHighlighter highlighter;
    ASSERT_EQ(highlighter.apply(document, QStringLiteral("the"), 0, false), 1);
    const QList<QTextLayout::FormatRange> formats = document.begin().layout()->formats();
    const qsizetype code = document.begin().text().indexOf(QStringLiteral("#reasoning"));
    const bool codeKeepsItsBackground = std::any_of(formats.cbegin(), formats.cend(), [&](const auto& range) {
        return range.start <= code && range.start + range.length > code &&
               range.format.background().style() != Qt::NoBrush;
    });
    EXPECT_TRUE(codeKeepsItsBackground);
    // Cleared again: no formats of ours are left.
    highlighter.apply(document, QString(), -1, false);
    EXPECT_TRUE(document.begin().layout()->formats().isEmpty());
}
