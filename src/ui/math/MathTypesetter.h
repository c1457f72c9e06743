#pragma once

#include "MathFormula.h"
#include "MathKey.h"
#include "MathRendering.h"
#include "MathSvg.h"
#include "MathWorker.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <functional>
#include <optional>

class QThread;

namespace quorvel {

// Typesets formulas off the main thread and keeps the results.
//
// MathJax runs in a JavaScript engine on one worker thread, started and
// loaded on the first request, so the main thread never waits for it. Two
// caches, each within a memory bound, serve repeated formulas: the typeset
// SVG by formula (source and mode), whatever its size and colour, and the
// images by MathKey. So a formula met again in another answer or
// conversation, after a change of theme or at another size, is only drawn,
// in under a millisecond instead of several. A formula that cannot
// be typeset (a TeX error, the time limit, a source too long) gives a failed
// rendering, which is cached too so that it is not tried again.
//
// The formulas of an answer can be typeset ahead of display (prefetch()) as
// the answer arrives. Their images are drawn at the size and colour the
// views asked for last, so that a view usually finds its image in the cache
// when it is made.
//
// Use from the main thread only.
class MathTypesetter : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const MathRendering&)>;

    static constexpr qint64 defaultCacheBytes = 48 * 1024 * 1024;
    static constexpr qint64 defaultSvgCacheBytes = 16 * 1024 * 1024;

    static MathTypesetter& shared();

    explicit MathTypesetter(QObject* parent = nullptr);
    ~MathTypesetter() override;

    // The cached rendering of `key`, if any. Otherwise starts typesetting it
    // (once, however often it is asked for) and later calls `done` on this
    // thread, unless `context` has been destroyed by then.
    std::optional<MathRendering> request(const MathKey& key, QObject* context, Done done);
    std::optional<MathRendering> cached(const MathKey& key) const;

    // Typesets these formulas unless they are known or on their way, after
    // what views are waiting for.
    void prefetch(const QList<MathFormula>& formulas);
    // Starts the worker and loads MathJax (a quarter of a second) unless
    // done: a formula is on its way.
    void warmUp();

    // Images that views are waiting for.
    int pendingCount() const { return int(m_pending.size()); }
    // Nothing is being typeset or drawn.
    bool isIdle() const { return m_inFlight.isEmpty(); }
    // Runs the event loop until idle (for offscreen drawing, tests and
    // benchmarks); false if the timeout came first.
    bool waitForIdle(int timeoutMs = 30000);

    // Applies to formulas typeset from now on.
    void setTimeLimit(std::chrono::milliseconds limit);
    // The image cache.
    void setCacheLimit(qint64 bytes);
    int cacheCount() const { return int(m_images.count()); }
    qint64 cacheBytes() const { return qint64(m_images.totalCost()) * 1024; }
    // The cache of typeset formulas.
    void setSvgCacheLimit(qint64 bytes);
    int svgCacheCount() const { return int(m_svgs.count()); }
    qint64 svgCacheBytes() const { return qint64(m_svgs.totalCost()) * 1024; }
    bool isTypeset(const MathFormula& formula) const { return m_svgs.contains(formula); }
    // Both caches.
    void clearCache();
    // How many formulas went through MathJax.
    int typesetCount() const { return m_typesetCount; }

signals:
    void idle();

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };
    struct Look {
        qreal fontSize = 16;
        QRgb color = 0;
        qreal devicePixelRatio = 1;
    };

    MathWorker& worker();
    void want(const MathKey& key);
    void received(const MathWorker::Result& result);

    QCache<MathKey, MathRendering> m_images;  // cost in KiB
    QCache<MathFormula, MathSvg> m_svgs;      // cost in KiB
    QHash<MathKey, QList<Waiter>> m_pending;
    // Formulas the worker has, with the images wanted of them.
    QHash<MathFormula, QSet<MathKey>> m_inFlight;
    // The look of the last image a view asked for, inline and display.
    std::optional<Look> m_looks[2];
    QThread* m_thread = nullptr;
    MathWorker* m_worker = nullptr;
    std::chrono::milliseconds m_timeLimit;
    int m_typesetCount = 0;
    bool m_warmedUp = false;
};

}  // namespace quorvel
