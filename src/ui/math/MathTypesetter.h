#pragma once

#include "MathKey.h"
#include "MathRendering.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class QThread;

namespace quorvel {

class MathWorker;

// Typesets formulas off the main thread and keeps the finished images.
//
// MathJax runs in a JavaScript engine on one worker thread, started and
// loaded on the first request, so the main thread never waits for it. The
// images are cached by MathKey within a memory bound. A formula that cannot
// be typeset (a TeX error, the time limit, a source too long) gives a failed
// rendering, which is cached too so that it is not tried again.
//
// Use from the main thread only.
class MathTypesetter : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const MathRendering&)>;

    static constexpr qint64 defaultCacheBytes = 48 * 1024 * 1024;

    static MathTypesetter& shared();

    explicit MathTypesetter(QObject* parent = nullptr);
    ~MathTypesetter() override;

    // The cached rendering of `key`, if any. Otherwise starts typesetting it
    // (once, however often it is asked for) and later calls `done` on this
    // thread, unless `context` has been destroyed by then.
    std::optional<MathRendering> request(const MathKey& key, QObject* context, Done done);
    std::optional<MathRendering> cached(const MathKey& key) const;

    int pendingCount() const { return int(m_pending.size()); }
    // Runs the event loop until no formula is pending (for offscreen drawing
    // and tests); false if the timeout came first.
    bool waitForIdle(int timeoutMs = 30000);

    // Applies to formulas typeset from now on.
    void setTimeLimit(std::chrono::milliseconds limit);
    void setCacheLimit(qint64 bytes);
    int cacheCount() const { return int(m_images.count()); }
    qint64 cacheBytes() const { return qint64(m_images.totalCost()) * 1024; }
    void clearCache() { m_images.clear(); }

signals:
    void idle();

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };

    void startWorker();
    void deliver(const MathKey& key, const MathRendering& rendering);

    QCache<MathKey, MathRendering> m_images;  // cost in KiB
    QHash<MathKey, QList<Waiter>> m_pending;
    QThread* m_thread = nullptr;
    MathWorker* m_worker = nullptr;
    std::chrono::milliseconds m_timeLimit;
};

}  // namespace quorvel
