// Search snippets as plain text: Markdown marks taken out, the marked words
// following the text, and what only looks like a mark left alone.
#include "history/SnippetPlainText.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// The snippet with its marked words in [brackets], as the sidebar bolds them.
QString shown(const HistorySearchHit& hit)
{
    QString out = hit.snippet;
    for (qsizetype i = hit.highlights.size() - 1; i >= 0; --i) {
        const auto& r = hit.highlights[i];
        out.insert(r.start + r.length, u']');
        out.insert(r.start, u'[');
    }
    return out;
}

// A hit on `snippet` with `word` marked wherever it occurs.
HistorySearchHit hitOn(const QString& snippet, const QString& word)
{
    HistorySearchHit hit;
    hit.snippet = snippet;
    for (qsizetype at = snippet.indexOf(word); at >= 0; at = snippet.indexOf(word, at + word.size()))
        hit.highlights.append({int(at), int(word.size())});
    return hit;
}

}  // namespace

TEST(SnippetPlainText, TakesOutTheMarksAndKeepsTheWordsMarked)
{
    struct Case {
        const char* snippet;
        const char* word;
        const char* expected;
    };
    const Case cases[] = {
        {"Try the **Café** in Chiado", "Café", "Try the [Café] in Chiado"},
        {"an *apple* and __pears__ ~~gone~~", "apple", "an [apple] and pears gone"},
        {"## Steps to install run `pip install` first", "install", "Steps to [install] run pip [install] first"},
        {"…see [the docs](https://example.com/docs) for the river", "river", "…see the docs for the [river]"},
        {"![a map](map.png) of the river", "river", "a map of the [river]"},
        {"| Q | Revenue | |---|:---:| | 1 | 10 |", "Revenue", "Q [Revenue] 1 10"},
        {"- a *zebra* at the end", "zebra", "a [zebra] at the end"},
        {"> quoted zebra", "zebra", "quoted [zebra]"},
        {"```python zebra = 1 ```", "zebra", "python [zebra] = 1"},
        // What only looks like a mark stays.
        {"snake_case_name and 2 * 3 - 1", "name", "snake_case_[name] and 2 * 3 - 1"},
        {"issue #42 and C# code", "code", "issue #42 and C# [code]"},
        {"a [bracket] alone", "alone", "a [bracket] [alone]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snippet);
        EXPECT_EQ(shown(SnippetPlainText::of(hitOn(QString::fromUtf8(c.snippet), QString::fromUtf8(c.word)))),
                  QString::fromUtf8(c.expected));
    }
}

TEST(SnippetPlainText, AMarkedWordInsideTheMarksKeepsOnlyItsText)
{
    HistorySearchHit hit;
    hit.snippet = QStringLiteral("see **bold** here");
    hit.highlights = {{4, 8}};  // "**bold**" as a whole
    const HistorySearchHit plain = SnippetPlainText::of(hit);
    EXPECT_EQ(plain.snippet, "see bold here");
    ASSERT_EQ(plain.highlights.size(), 1);
    EXPECT_EQ(plain.snippet.mid(plain.highlights[0].start, plain.highlights[0].length), "bold");
    EXPECT_EQ(plain.id, hit.id);
}
