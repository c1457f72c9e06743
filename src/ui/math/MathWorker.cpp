/*
 * Queues typesetting jobs under a mutex and works through them on the worker object's thread.
 * schedule() merges a job into a queued one of the same formula and posts one drain() per busy
 * spell. drain() takes the most urgent job each time, and run() typesets it unless an SVG came
 * with it, renders each requested key and passes the result to the deliver callback. stop() sets a
 * flag that schedule(), drain(), run() and warmUp() check, then interrupts the engine.
 */
#include "MathWorker.h"

#include "MathSvgRenderer.h"

#include <algorithm>

namespace quorvel {

namespace {

// Appends only keys not already present, keeping first-seen order; each key is a linear search of
// the target list.
void addKeys(QList<MathKey>& to, const QList<MathKey>& keys)
{
    for (const MathKey& key : keys) {
        if (!to.contains(key))
            to.append(key);
    }
}

}  // namespace

MathWorker::MathWorker(Deliver deliver) : m_deliver(std::move(deliver)) {}

MathWorker::~MathWorker() = default;

qsizetype MathWorker::queuedIndex(const MathFormula& formula) const
{
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue[i].formula == formula)
            return i;
    }
    return -1;
}

void MathWorker::schedule(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        const qsizetype at = queuedIndex(job.formula);
        if (at >= 0) {
            Job& queued = m_queue[at];
            addKeys(queued.keys, job.keys);
            queued.priority = std::max(queued.priority, job.priority);
            // An already typeset SVG lets the merged job skip MathJax; an SVG already on the
            // queued job is kept.
            if (job.svg && !queued.svg)
                queued.svg = std::move(job.svg);
        } else {
            m_queue.append(std::move(job));
        }
        // One posted call drains the whole queue; later jobs join it.
        if (m_draining)
            return;
        // m_draining stays true until drain() finds the queue empty, so jobs scheduled while one
        // runs are taken by the same loop.
        m_draining = true;
    }
    QMetaObject::invokeMethod(
        this, [this] { drain(); }, Qt::QueuedConnection);
}

void MathWorker::join(const MathFormula& formula, const QList<MathKey>& keys, Priority priority)
{
    std::lock_guard lock(m_mutex);
    const qsizetype at = queuedIndex(formula);
    if (at < 0)
        return;
    addKeys(m_queue[at].keys, keys);
    m_queue[at].priority = std::max(m_queue[at].priority, priority);
}

void MathWorker::drain()
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped || m_queue.isEmpty()) {
                m_draining = false;
                return;
            }
            // The first of the most urgent: the queue stays in arrival order.
            qsizetype best = 0;
            for (qsizetype i = 1; i < m_queue.size(); ++i) {
                // Strict > keeps the earliest of equal priorities: with priorities view, draw,
                // draw the job at index 1 is taken.
                if (m_queue[i].priority > m_queue[best].priority)
                    best = i;
            }
            job = m_queue.takeAt(best);
        }
        run(job);
    }
}

void MathWorker::run(const Job& job)
{
    Result result;
    result.formula = job.formula;
    if (job.svg) {
        result.svg = *job.svg;
    } else {
        result.svg =
            m_engine.typeset(job.formula.latex, job.formula.display, std::chrono::milliseconds(m_timeLimitMs.load()));
        result.typeset = true;
        // stop() interrupts the engine mid-typeset, so that output is dropped rather than
        // delivered.
        if (m_stopped)
            return;
    }
    result.images.reserve(job.keys.size());
    for (const MathKey& key : job.keys) {
        result.images.append({key, MathSvgRenderer::render(result.svg, key.fontSize, QColor::fromRgba(key.color),
                                                           key.devicePixelRatio)});
    }
    m_deliver(result);
}

void MathWorker::warmUp()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_stopped)
                m_engine.load();
        },
        Qt::QueuedConnection);
}

void MathWorker::stop()
{
    m_stopped = true;
    m_engine.interrupt();
}

}  // namespace quorvel
