#include "content/MarkdownRenderCache.h"

#include "content/TextMeasure.h"
#include "platform/LowMemorySignal.h"

#include <algorithm>
#include <vector>

namespace quorvel {

MarkdownRenderCache::MarkdownRenderCache(qsizetype byteLimit) : m_byteLimit(byteLimit)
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

qsizetype MarkdownRenderCache::estimatedBytes(const ContentSegments& segments)
{
    const auto textBytes = [](const QString& s) { return qsizetype(sizeof(QString)) + s.size() * 2; };
    qsizetype bytes = 0;
    for (const ContentSegment& segment : segments) {
        bytes += qsizetype(sizeof(ContentSegment)) + textBytes(segment.id) + textBytes(segment.kind.text);
        for (const QString& header : segment.kind.table.headers)
            bytes += textBytes(header);
        for (const QStringList& row : segment.kind.table.rows)
            for (const QString& cell : row)
                bytes += textBytes(cell);
    }
    return bytes;
}

std::optional<ContentSegments> MarkdownRenderCache::get(const QString& key) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_cache.find(key);
    if (it == m_cache.end())
        return std::nullopt;
    it->second.lastUse.store(++m_useClock, std::memory_order_relaxed);
    return it->second.segments;
}

// Writes happen at once under the exclusive lock rather than later on a
// queue: a read right after a write then always sees it, which callers may
// rely on but need not.
void MarkdownRenderCache::set(const ContentSegments& segments, const QString& key)
{
    const qsizetype bytes = estimatedBytes(segments);
    QWriteLocker locker(&m_lock);
    if (const auto old = m_cache.find(key); old != m_cache.end()) {
        m_bytes -= old->second.bytes;
        m_cache.erase(old);
    }
    Entry& entry = m_cache.try_emplace(key).first->second;
    entry.segments = segments;
    entry.bytes = bytes;
    entry.lastUse.store(++m_useClock, std::memory_order_relaxed);
    m_bytes += bytes;
    if (m_bytes > m_byteLimit)
        evictLeastRecentlyUsed();
}

void MarkdownRenderCache::evictLeastRecentlyUsed()
{
    // Down to three quarters of the limit at once, so that a full cache does
    // not sort its entries on every write. The newest entry always stays.
    std::vector<std::pair<quint64, const QString*>> byAge;
    byAge.reserve(m_cache.size());
    for (const auto& [key, entry] : m_cache)
        byAge.emplace_back(entry.lastUse.load(std::memory_order_relaxed), &key);
    std::sort(byAge.begin(), byAge.end());
    const qsizetype target = m_byteLimit / 4 * 3;
    for (std::size_t i = 0; i + 1 < byAge.size() && m_bytes > target; ++i) {
        const auto it = m_cache.find(*byAge[i].second);
        m_bytes -= it->second.bytes;
        m_cache.erase(it);
    }
}

void MarkdownRenderCache::clear()
{
    std::unordered_map<QString, Entry> dropped;
    {
        QWriteLocker locker(&m_lock);
        dropped.swap(m_cache);
        m_bytes = 0;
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
    return qsizetype(m_cache.size());
}

qsizetype MarkdownRenderCache::byteCount() const
{
    QReadLocker locker(&m_lock);
    return m_bytes;
}

}  // namespace quorvel
