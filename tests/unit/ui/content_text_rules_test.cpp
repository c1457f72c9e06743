// The words of the reasoning status row and of the web-search and page-fetch
// views, and their rules: which status case applies, which icons show, what
// counts as read, what a row may open.
#include "content/ThinkingStatus.h"
#include "support/QtPrinters.h"
#include "websearch/WebSearchText.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ThinkingStatus, TheFirstCaseThatAppliesWins)
{
    // Seconds is a QVariant to mirror what QML passes: a number, nothing, a null or a string.
    struct Case {
        QVariant seconds;
        bool streaming;
        const char* summary;
        const char* expected;
    };
    // The checks run in order: any number, zero included, gives thoughtFor; then a non-empty
    // summary while streaming; then streaming alone; otherwise idle. A string such as soon counts
    // as no time.
    const Case cases[] = {
        {12.0, true, "Looking", "thoughtFor"},  // the time wins over streaming and summary
        {0.0, false, "", "thoughtFor"},         // zero seconds is a time
        {QVariant(), true, "Looking", "summary"},
        {QVariant::fromValue(nullptr), true, "Looking", "summary"},  // null from QML: no time
        {QVariant(), true, "", "streaming"},
        {QVariant(), false, "Looking", "idle"},  // a summary shows only while streaming
        {QString("soon"), true, "", "streaming"},
    };
    // The failure message names the inputs, since the loop would otherwise hide which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(ThinkingStatus::statusCase(c.seconds, c.streaming, c.summary), c.expected)
            << c.seconds.toString().toStdString() << " " << c.streaming << " " << c.summary;
}

TEST(ThinkingStatus, SecondsReadLikePrintf)
{
    // The text always has one decimal: 12 prints as 12.0, and 0.96 rounds up to 1.0.
    EXPECT_EQ(ThinkingStatus::thoughtForText(12), "Thought for 12.0s");
    EXPECT_EQ(ThinkingStatus::thoughtForText(2.345), "Thought for 2.3s");
    EXPECT_EQ(ThinkingStatus::thoughtForText(0.96), "Thought for 1.0s");
    // Exact halves go to the even digit, as printf does.
    EXPECT_EQ(ThinkingStatus::thoughtForText(3.25), "Thought for 3.2s");
    // 3.75 is exact in binary, like 3.25, so it is a true half and goes up to the even 8, while
    // 3.25 went down to 2.
    EXPECT_EQ(ThinkingStatus::thoughtForText(3.75), "Thought for 3.8s");
}

TEST(WebSearchText, CountsTakeThePluralExceptForOne)
{
    EXPECT_EQ(WebSearchText::sourcesFoundText(1), "1 source found");
    EXPECT_EQ(WebSearchText::sourcesFoundText(2), "2 sources found");
    // Zero takes the plural; only exactly one is singular.
    EXPECT_EQ(WebSearchText::sourcesFoundText(0), "0 sources found");
    // linksText puts the caller's verb first, so the same plural rule serves both Reading and
    // Read.
    EXPECT_EQ(WebSearchText::linksText("Reading", 1), "Reading 1 link");
    EXPECT_EQ(WebSearchText::linksText("Read", 12), "Read 12 links");
}

TEST(WebSearchText, FaviconsShowTheFirstFourWithRepeatsAndCountTheRest)
{
    const QStringList urls{"https://a.com/1", "https://a.com/2", "https://b.com",
                           "https://c.com",   "https://d.com",   "https://e.com"};
    // Both URLs on a.com stay: the first four are taken as given, without merging by host.
    EXPECT_EQ(WebSearchText::leadingFavicons(urls), urls.mid(0, 4));
    // The overflow is the count past four and never negative: 6 gives 2, while 4 and 0 give 0.
    EXPECT_EQ(WebSearchText::faviconOverflow(6), 2);
    EXPECT_EQ(WebSearchText::faviconOverflow(4), 0);
    EXPECT_EQ(WebSearchText::faviconOverflow(0), 0);
}

TEST(WebSearchText, FetchSummaryCountsOnlyPagesRead)
{
    const QVariantList fetches{QVariantMap{{"id", "1"}, {"url", "https://a.com"}, {"status", "completed"}},
                               QVariantMap{{"id", "2"}, {"url", "https://b.com"}, {"status", "failed"}},
                               QVariantMap{{"id", "3"}, {"url", "https://c.com"}, {"status", "blocked"}},
                               QVariantMap{{"id", "4"}, {"url", "https://d.com"}, {"status", "completed"}}};
    const QVariantMap done = WebSearchText::fetchSummary(fetches);
    EXPECT_FALSE(done["isFetching"].toBool());
    // Only completed fetches count; failed and blocked ones are left out, and the URLs keep the
    // input's order.
    EXPECT_EQ(done["completedCount"].toInt(), 2);
    EXPECT_EQ(done["completedUrls"].toStringList(), (QStringList{"https://a.com", "https://d.com"}));

    QVariantList running = fetches;
    running << QVariantMap{{"id", "5"}, {"url", "https://e.com"}, {"status", "fetching"}};
    // One fetch still running marks the whole summary as fetching; an empty list does not.
    EXPECT_TRUE(WebSearchText::fetchSummary(running)["isFetching"].toBool());
    EXPECT_FALSE(WebSearchText::fetchSummary({})["isFetching"].toBool());
}

TEST(WebSearchText, OnlyWebPagesOpenInTheBrowser)
{
    // The scheme check ignores case and takes only http and https; a bare host with no scheme is
    // refused.
    for (const char* url : {"https://example.com/a", "http://example.com", "HTTPS://EXAMPLE.COM/x"})
        EXPECT_TRUE(WebSearchText::opensInBrowser(url)) << url;
    for (const char* url : {"ftp://example.com/a", "mailto:a@example.com", "javascript:alert(1)", "example.com",
                            "not a url", "", "file:///etc/passwd"})
        EXPECT_FALSE(WebSearchText::opensInBrowser(url)) << url;
}

}  // namespace
}  // namespace quorvel
