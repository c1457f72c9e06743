#pragma once

#include "content/ContentSegment.h"

#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <optional>

namespace quorvel {

// The segment lists of the texts shown so far, so that a text is segmented
// once and rebuilt views show their segments at once. Reads may run in
// parallel; writes are exclusive. No size limit: the whole cache is dropped on
// the platform's low-memory warning.
class MarkdownRenderCache : public QObject {
    Q_OBJECT
public:
    static MarkdownRenderCache& shared();

    // The key of a text: its string hash as a signed decimal integer.
    static QString key(const QString& text);

    std::optional<ContentSegments> get(const QString& key) const;
    void set(const ContentSegments& segments, const QString& key);
    void clear();
    void handleMemoryWarning();

    qsizetype count() const;

    // A private cache (tests, benchmarks) that still follows the low-memory warning.
    MarkdownRenderCache();

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, ContentSegments> m_cache;
};

}  // namespace quorvel
