#include "content/MarkdownRenderCache.h"

#include "content/TextMeasure.h"
#include "platform/LowMemorySignal.h"

namespace quorvel {

MarkdownRenderCache::MarkdownRenderCache()
{
    connect(&LowMemorySignal::shared(), &LowMemorySignal::lowMemory, this, &MarkdownRenderCache::handleMemoryWarning,
            Qt::DirectConnection);
}

MarkdownRenderCache& MarkdownRenderCache::shared()
{
    static MarkdownRenderCache cache;
    return cache;
}

QString MarkdownRenderCache::key(const QString& text)
{
    return TextMeasure::hashText(text);
}

std::optional<ContentSegments> MarkdownRenderCache::get(const QString& key) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

// Writes happen at once under the exclusive lock rather than later on a
// queue: a read right after a write then always sees it, which callers may
// rely on but need not.
void MarkdownRenderCache::set(const ContentSegments& segments, const QString& key)
{
    QWriteLocker locker(&m_lock);
    m_cache.insert(key, segments);
}

void MarkdownRenderCache::clear()
{
    QHash<QString, ContentSegments> dropped;
    {
        QWriteLocker locker(&m_lock);
        dropped.swap(m_cache);
    }
    // The lists are freed outside the lock so readers are not held up.
}

void MarkdownRenderCache::handleMemoryWarning()
{
    clear();
}

qsizetype MarkdownRenderCache::count() const
{
    QReadLocker locker(&m_lock);
    return m_cache.size();
}

}  // namespace quorvel
