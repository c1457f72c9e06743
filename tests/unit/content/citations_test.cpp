/*
 * Tests the two CitationLinks rewrites of citation links shaped like [N](#cite-N~address~title).
 * stripCitations swaps the number for the address's host as the link label, percent-decodes the
 * address and inserts a space before the link. plainCitations keeps the number and points it at
 * the address, undecoded and without an added space. Both leave ordinary links and malformed
 * citations exactly as written. A last test feeds long runs of unfinished citations that must come
 * back unchanged.
 */
#include "content/CitationLinks.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

TEST(StripCitations, RewritesAndLeavesAlone)
{
    // Each case carries a name that is streamed into the failure message, so a failing row
    // identifies itself.
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"basic", "see [2](#cite-2~https://www.example.com/a~Title)", "see [example.com](https://www.example.com/a)"},
        {"space added", "text[1](#cite-1~https://host.org/x~T)", "text [host.org](https://host.org/x)"},
        {"percent-decoded address", "a [3](#cite-3~https://en.wikipedia.org/wiki/Foo_%28bar%29~Foo%20%28bar%29) b",
         "a [en.wikipedia.org](https://en.wikipedia.org/wiki/Foo_(bar)) b"},
        // A malformed escape also makes the address an invalid URL.
        {"malformed encoding kept raw", "x [1](#cite-1~https://h.io/%zz~t)", "x [https://h.io/%zz](https://h.io/%zz)"},
        {"not a URL", "x [1](#cite-1~not a url~t)", "x [not a url](not a url)"},
        {"no host", "x [1](#cite-1~example.com/page~t)", "x [example.com/page](example.com/page)"},
        {"balanced parentheses in title", "x [1](#cite-1~https://a.com~T (b) c) y", "x [a.com](https://a.com) y"},
        {"ordinary numbered link", "[1](https://a.com)", "[1](https://a.com)"},
        {"no digits in brackets", "[x](#cite-1~u~t)", "[x](#cite-1~u~t)"},
        {"no digits after cite", "[1](#cite-~u~t)", "[1](#cite-~u~t)"},
        {"missing second tilde keeps the rest", "a [1](#cite-1~https://a.com) b", "a [1](#cite-1~https://a.com) b"},
        {"missing close keeps the rest", "a [1](#cite-1~https://a.com~t b [2](#cite-2~https://b.com~t)",
         "a [1](#cite-1~https://a.com~t b [2](#cite-2~https://b.com~t)"},
        {"two in a row", "[1](#cite-1~https://a.com~A)[2](#cite-2~https://www.b.com~B)",
         " [a.com](https://a.com) [b.com](https://www.b.com)"},
        {"double space keeps one", "x  [1](#cite-1~https://a.com~t)", "x  [a.com](https://a.com)"},
        {"non-ASCII around",
         QString::fromUtf8("\xC3\xA9t\xC3\xA9 [1](#cite-1~https://a.com/%C3%A9~t) \xF0\x9F\x98\x80"),
         QString::fromUtf8("\xC3\xA9t\xC3\xA9 [a.com](https://a.com/\xC3\xA9) \xF0\x9F\x98\x80")},
        {"invalid UTF-8 after decoding kept raw", "x [1](#cite-1~https://a.com/%FF~t)", "x [a.com](https://a.com/%FF)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CitationLinks::stripCitations(c.in), c.out) << c.name;
}

// Unlike stripCitations, the address is not percent-decoded (%28 stays), no space is inserted
// before the link, and the number stays as the label.
TEST(PlainCitations, TurnsCitationsIntoLinksToTheirSources)
{
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"basic", "see [2](#cite-2~https://www.example.com/a~Title) now", "see [2](https://www.example.com/a) now"},
        {"no space added", "text[1](#cite-1~https://host.org/x~T)", "text[1](https://host.org/x)"},
        {"two in a row", "[1](#cite-1~https://a.com~A)[2](#cite-2~https://b.com~B)",
         "[1](https://a.com)[2](https://b.com)"},
        {"parentheses and spaces stay inside the link",
         "a [3](#cite-3~https://en.wikipedia.org/wiki/Foo_%28bar%29~Foo) b", "a [3](https://en.wikipedia.org/wiki/Foo_%28bar%29) b"},
        {"ordinary links untouched", "[docs](https://a.com) and [1](https://b.com)",
         "[docs](https://a.com) and [1](https://b.com)"},
        {"broken link kept as it is", "a [1](#cite-1~https://a.com) b", "a [1](#cite-1~https://a.com) b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CitationLinks::plainCitations(c.in), c.out) << c.name;
}

// Every one of the 20 000 openers lacks its closing parts, so the output must equal the input; the
// second string fails even earlier, with no digits after cite-. At this size, rescanning the rest
// of the text from each opener would make the test noticeably slow.
TEST(StripCitations, ManyBrokenLinksStayLinear)
{
    const QString text = QString("[1](#cite-1~").repeated(20000);
    EXPECT_EQ(CitationLinks::stripCitations(text), text);
    const QString almost = QString(" [1](#cite-").repeated(20000);
    EXPECT_EQ(CitationLinks::stripCitations(almost), almost);
}

}  // namespace
