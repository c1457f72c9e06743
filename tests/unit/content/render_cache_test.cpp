/*
 * Tests MarkdownRenderCache, which stores parsed ContentSegments lists under string keys derived
 * from the source text. Keys from MarkdownRenderCache::key depend only on the text's content and
 * parse as a signed integer. Entries are limited by an estimated byte total and evicted
 * least-recently-used. A notification through the shared LowMemorySignal empties the cache.
 * Concurrent set, get and clear must never hand back a list other than the one stored.
 */
#include "content/ContentSegmenter.h"
#include "content/MarkdownRenderCache.h"
#include "platform/LowMemorySignal.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

// Equal text built by different concatenations must give one key, and toLongLong must succeed, so
// the key is the decimal text of a signed integer.
TEST(MarkdownRenderCache, KeysAreSignedHashesOfTheText)
{
    EXPECT_EQ(MarkdownRenderCache::key("abc"), MarkdownRenderCache::key(QString("ab") + "c"));
    EXPECT_NE(MarkdownRenderCache::key("abc"), MarkdownRenderCache::key("abd"));
    bool ok = false;
    MarkdownRenderCache::key("abc").toLongLong(&ok);
    EXPECT_TRUE(ok);
}

TEST(MarkdownRenderCache, StoresAndClearsOnLowMemory)
{
    MarkdownRenderCache cache;
    const QString text = "Area \\(x\\)";
    const QString key = MarkdownRenderCache::key(text);
    EXPECT_FALSE(cache.get(key));
    const ContentSegments segments = ContentSegmenter::parseContent(text);
    cache.set(segments, key);
    ASSERT_TRUE(cache.get(key));
    EXPECT_EQ(*cache.get(key), segments);

    // The signal is reached through a process-wide shared instance, and after it fires the cache
    // holds no entries at all.
    LowMemorySignal::shared().notifyLowMemory();
    EXPECT_FALSE(cache.get(key));
    EXPECT_EQ(cache.count(), 0);
}

TEST(MarkdownRenderCache, StaysWithinItsBoundDroppingTheLeastRecentlyUsed)
{
    const auto segmentsOf = [](int i) {
        return ContentSegments{
            {QStringLiteral("markdown_0"), SegmentKind::markdown(QString(1000, QChar(u'a' + i % 26)))}};
    };
    // Each list is 1000 copies of one letter, so every entry has the same estimated size and the
    // bound fits exactly ten of them.
    const qsizetype entryBytes = MarkdownRenderCache::estimatedBytes(segmentsOf(0));
    MarkdownRenderCache cache(10 * entryBytes);
    for (int i = 0; i < 10; ++i)
        cache.set(segmentsOf(i), QString::number(i));
    EXPECT_EQ(cache.count(), 10);

    // Reading "0" makes it the most recently used; "1" is now the oldest.
    ASSERT_TRUE(cache.get("0"));
    for (int i = 10; i < 1000; ++i) {
        cache.set(segmentsOf(i), QString::number(i));
        EXPECT_LE(cache.byteCount(), 10 * entryBytes);
        // Adding the eleventh entry must evict "1", the oldest after "0" was read, while "0"
        // survives.
        if (i == 10) {
            EXPECT_TRUE(cache.get("0"));
            EXPECT_FALSE(cache.get("1"));
            EXPECT_EQ(*cache.get("10"), segmentsOf(10));
        }
    }
    EXPECT_TRUE(cache.get("999"));
    // Only a lower bound is checked, so eviction may free more room than a single entry needs.
    EXPECT_GE(cache.count(), 7);

    // Replacing an entry does not count it twice.
    MarkdownRenderCache small(10 * entryBytes);
    // Fifty sets under one key replace the entry each time, so the byte count stays at one entry's
    // size.
    for (int i = 0; i < 50; ++i)
        small.set(segmentsOf(i), "same");
    EXPECT_EQ(small.count(), 1);
    EXPECT_EQ(small.byteCount(), entryBytes);

    // A list larger than the whole bound is still kept until the next one.
    MarkdownRenderCache tiny(entryBytes / 2);
    tiny.set(segmentsOf(1), "big");
    EXPECT_TRUE(tiny.get("big"));
}

// Even-numbered threads write and odd-numbered threads read. Every write stores the same list, so
// any found list that differs from it would mean a corrupted read.
TEST(MarkdownRenderCache, ParallelReadersAndWriters)
{
    MarkdownRenderCache cache;
    const ContentSegments segments = ContentSegmenter::parseContent("x \\(y\\) z");
    std::atomic<int> wrongReads = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const QString key = QString::number(i % 50);
                if (t % 2 == 0) {
                    cache.set(segments, key);
                    // Clearing at i = 0, 500, 1000 and 1500 makes readers meet misses as well as
                    // hits.
                    if (i % 500 == 0)
                        cache.clear();
                } else if (auto found = cache.get(key); found && *found != segments) {
                    ++wrongReads;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrongReads, 0);
}

}  // namespace
