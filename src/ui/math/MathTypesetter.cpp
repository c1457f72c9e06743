/*
 * Holds the main-thread side of formula typesetting: two costed caches, the views waiting for
 * images, and the jobs handed to a worker on its own thread. request() answers from the image
 * cache or records a waiter, then calls want(), which joins the formula's job or schedules one,
 * drawing from a cached SVG where possible. prefetch() schedules formulas nobody waits for yet,
 * using the last look seen for each mode. Results come back as a queued call to received(), which
 * fills both caches, calls the waiters still alive, reschedules images that arrived too late for
 * the job, and emits idle() once no job is left. Every schedule adds an m_inFlight entry and every
 * result takes it out again.
 */
#include "MathTypesetter.h"

#include "MathEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <limits>

namespace quorvel {

namespace {

// Cost in KiB, rounded up: image bytes, two bytes per UTF-16 character of source and error, plus
// 256. A 40000-byte image with a 20-character source gives 40296 bytes, or 40 KiB.
int costKiB(const MathKey& key, const MathRendering& rendering)
{
    const qint64 bytes = rendering.image.sizeInBytes() + (key.latex.size() + rendering.error.size()) * 2 + 256;
    return int(bytes / 1024 + 1);
}

int costKiB(const MathFormula& formula, const MathSvg& svg)
{
    const qint64 bytes = svg.svg.size() + (formula.latex.size() + svg.error.size()) * 2 + 256;
    return int(bytes / 1024 + 1);
}

// At least 1 so that even a tiny limit leaves a cache, and capped at the largest int.
int kibibytes(qint64 bytes)
{
    return int(std::clamp<qint64>(bytes / 1024, 1, std::numeric_limits<int>::max()));
}

}  // namespace

MathTypesetter& MathTypesetter::shared()
{
    // Ended by the application object's first step of teardown, while the
    // application still exists: the worker may be starting its engine, which
    // needs the application.
    static QPointer<MathTypesetter> instance;
    if (!instance) {
        instance = new MathTypesetter(nullptr);
        qAddPostRoutine([] { delete instance.data(); });
    }
    return *instance;
}

MathTypesetter::MathTypesetter(QObject* parent)
    : QObject(parent), m_images(kibibytes(defaultCacheBytes)), m_svgs(kibibytes(defaultSvgCacheBytes)),
      m_timeLimit(MathEngine::defaultTimeLimit)
{
}

MathTypesetter::~MathTypesetter()
{
    // No request ever started the worker, so there is no thread to end.
    if (!m_thread)
        return;
    // The worker is deleted by its own thread as that thread ends (see
    // worker()); quit() needs no event to be delivered, so this also works
    // while the application object itself is being torn down.
    m_worker->stop();
    m_thread->quit();
    // A QThread must not be destroyed while it runs, hence deletion only after a successful wait.
    if (m_thread->wait(5000))
        delete m_thread;
    // Otherwise a formula ignored its interruption: leave the thread behind
    // rather than hang the exit.
}

MathWorker& MathTypesetter::worker()
{
    if (m_worker)
        return *m_worker;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("MathTypesetter"));
    QPointer<MathTypesetter> self(this);
    // The callback only posts received() as a queued call to this object's thread; the QPointer
    // drops results once this object is gone.
    m_worker = new MathWorker([self](const MathWorker::Result& result) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self, [self, result] { self->received(result); }, Qt::QueuedConnection);
    });
    // The worker takes the limit set before it existed, because setTimeLimit() forwards only to a
    // live worker.
    m_worker->setTimeLimit(m_timeLimit);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    return *m_worker;
}

std::optional<MathRendering> MathTypesetter::cached(const MathKey& key) const
{
    if (const MathRendering* rendering = m_images.object(key))
        return *rendering;
    return std::nullopt;
}

std::optional<MathRendering> MathTypesetter::request(const MathKey& key, QObject* context, Done done)
{
    if (auto known = cached(key))
        return known;
    // Recorded even when the request only joins a waiting list, so prefetch() draws at the newest
    // look; index 0 is inline and 1 is display.
    m_looks[key.display] = Look{key.fontSize, key.color, key.devicePixelRatio};
    auto pending = m_pending.find(key);
    // A second view with the same key waits on the same job, and each waiter gets its own call.
    if (pending != m_pending.end()) {
        pending->append({context, std::move(done)});
        return std::nullopt;
    }
    m_pending.insert(key, {{context, std::move(done)}});
    want(key);
    return std::nullopt;
}

void MathTypesetter::want(const MathKey& key)
{
    const MathFormula formula = key.formula();
    auto flight = m_inFlight.find(formula);
    if (flight != m_inFlight.end()) {
        // Drawn with the formula's job if that has not started yet (a view
        // waits, so the job moves up), otherwise once its SVG is back.
        flight->insert(key);
        worker().join(formula, {key}, MathWorker::Priority::view);
        return;
    }
    m_inFlight.insert(formula, {key});
    // A cached SVG only needs drawing, so the job goes at draw priority; otherwise MathJax runs at
    // view priority.
    if (const MathSvg* svg = m_svgs.object(formula))
        worker().schedule({formula, *svg, {key}, MathWorker::Priority::draw});
    else
        worker().schedule({formula, std::nullopt, {key}, MathWorker::Priority::view});
}

void MathTypesetter::prefetch(const QList<MathFormula>& formulas)
{
    for (const MathFormula& formula : formulas) {
        // Blank sources and formulas already in flight are skipped; images that views want of
        // those are added by want().
        if (formula.latex.trimmed().isEmpty() || m_inFlight.contains(formula))
            continue;
        QList<MathKey> keys;
        // Until a view has asked for an image in this mode there is no look, so only the SVG is
        // made.
        if (const std::optional<Look>& look = m_looks[formula.display]) {
            const MathKey key{formula.latex, formula.display, look->fontSize, look->color, look->devicePixelRatio};
            if (!m_images.contains(key))
                keys.append(key);
        }
        const MathSvg* svg = m_svgs.object(formula);
        // The SVG is known and there is no image to draw, either because there is no look yet or
        // because the image is already cached.
        if (svg && keys.isEmpty())
            continue;
        m_inFlight.insert(formula, QSet<MathKey>(keys.cbegin(), keys.cend()));
        if (svg)
            worker().schedule({formula, *svg, keys, MathWorker::Priority::draw});
        else
            worker().schedule({formula, std::nullopt, keys, MathWorker::Priority::ahead});
    }
}

void MathTypesetter::warmUp()
{
    if (m_warmedUp)
        return;
    m_warmedUp = true;
    worker().warmUp();
}

void MathTypesetter::received(const MathWorker::Result& result)
{
    m_typesetCount += result.typeset;
    // A reused SVG is inserted again only if it was evicted meanwhile; a freshly typeset one
    // replaces any entry.
    if (result.typeset || !m_svgs.contains(result.formula))
        m_svgs.insert(result.formula, new MathSvg(result.svg), costKiB(result.formula, result.svg));
    // Taken before the loop: a key removed here was drawn by the job, and whatever remains was
    // added by want() after the job had started.
    QSet<MathKey> wanted = m_inFlight.take(result.formula);
    for (const auto& [key, rendering] : result.images) {
        wanted.remove(key);
        // Failed renderings are stored too, so a failed key is not typeset again.
        m_images.insert(key, new MathRendering(rendering), costKiB(key, rendering));
        const QList<Waiter> waiters = m_pending.take(key);
        for (const Waiter& waiter : waiters) {
            // A waiter whose context has been destroyed is dropped without a call.
            if (waiter.context && waiter.done)
                waiter.done(rendering);
        }
    }
    // Images asked for after the job had started.
    if (!wanted.isEmpty()) {
        m_inFlight.insert(result.formula, wanted);
        worker().schedule({result.formula, result.svg, wanted.values(), MathWorker::Priority::draw});
    }
    if (m_inFlight.isEmpty())
        emit idle();
}

bool MathTypesetter::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Each pass waits up to 20 ms for events, so the queued calls to received() are delivered
    // inside this loop; a timeout of -1 never expires.
    while (!m_inFlight.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return m_inFlight.isEmpty();
}

void MathTypesetter::setTimeLimit(std::chrono::milliseconds limit)
{
    m_timeLimit = limit;
    if (m_worker)
        m_worker->setTimeLimit(limit);
}

void MathTypesetter::setCacheLimit(qint64 bytes)
{
    // Lowering the limit evicts the least recently used images at once; renderings already handed
    // out are copies.
    m_images.setMaxCost(kibibytes(bytes));
}

void MathTypesetter::setSvgCacheLimit(qint64 bytes)
{
    m_svgs.setMaxCost(kibibytes(bytes));
}

// Jobs in flight are not cancelled, and their results fill the caches again.
void MathTypesetter::clearCache()
{
    m_images.clear();
    m_svgs.clear();
}

}  // namespace quorvel
