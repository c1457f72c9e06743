#pragma once

#include "content/ContentSegment.h"

#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <atomic>
#include <optional>
#include <unordered_map>

namespace quorvel {

// The segment lists of the texts shown so far, so that a text is segmented
// once and rebuilt views show their segments at once. Reads may run in
// parallel; writes are exclusive. The cache holds at most `byteLimit` bytes of
// segments (estimated); past that the least recently used lists go first.
// The whole cache is also dropped on the platform's low-memory warning, which
// not every platform sends.
class MarkdownRenderCache : public QObject {
    Q_OBJECT
public:
    // Enough for the answers of a long session, small beside what the views
    // of those answers take.
    static constexpr qsizetype kDefaultByteLimit = 32 * 1024 * 1024;

    static MarkdownRenderCache& shared();

    // The key of a text: its string hash as a signed decimal integer.
    static QString key(const QString& text);

    std::optional<ContentSegments> get(const QString& key) const;
    void set(const ContentSegments& segments, const QString& key);
    void clear();
    void handleMemoryWarning();

    qsizetype count() const;
    // The estimated size of what the cache holds.
    qsizetype byteCount() const;
    // What a segment list is counted as.
    static qsizetype estimatedBytes(const ContentSegments& segments);

    // A private cache (tests, benchmarks) that still follows the low-memory warning.
    explicit MarkdownRenderCache(qsizetype byteLimit = kDefaultByteLimit);

private:
    struct Entry {
        ContentSegments segments;
        qsizetype bytes = 0;
        // Readers mark use under the shared lock, hence atomic.
        mutable std::atomic<quint64> lastUse = 0;
    };
    void evictLeastRecentlyUsed();

    const qsizetype m_byteLimit;
    mutable QReadWriteLock m_lock;
    std::unordered_map<QString, Entry> m_cache;
    qsizetype m_bytes = 0;
    mutable std::atomic<quint64> m_useClock = 0;
};

}  // namespace quorvel
