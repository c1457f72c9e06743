#include "content/ContentSegmenter.h"
#include "content/MarkdownRenderCache.h"
#include "platform/LowMemorySignal.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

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

    LowMemorySignal::shared().notifyLowMemory();
    EXPECT_FALSE(cache.get(key));
    EXPECT_EQ(cache.count(), 0);
}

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
