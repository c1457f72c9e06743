#pragma once

#include "MathEngine.h"
#include "MathFormula.h"
#include "MathKey.h"
#include "MathRendering.h"
#include "MathSvg.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel {

// The typesetter's side on its worker thread: runs MathJax on formulas and
// draws their images, one job at a time, the most urgent first. Jobs are
// queued from any thread; the work and the delivery run on the worker's.
class MathWorker : public QObject {
    Q_OBJECT
public:
    // In rising order of urgency. Drawing a known formula takes about a
    // millisecond and a view waits for it, so it goes before any formula
    // still to be typeset; a formula a view shows goes before one typeset
    // ahead of display.
    enum class Priority { ahead, view, draw };

    struct Job {
        MathFormula formula;
        std::optional<MathSvg> svg;  // typeset already: only draw
        QList<MathKey> keys;         // the images to draw
        Priority priority = Priority::view;
    };

    struct Result {
        MathFormula formula;
        MathSvg svg;
        bool typeset = false;  // whether MathJax ran for it
        QList<std::pair<MathKey, MathRendering>> images;
    };

    using Deliver = std::function<void(const Result&)>;

    explicit MathWorker(Deliver deliver);
    ~MathWorker() override;

    // Any thread. Queues a job; a queued job of the same formula takes its
    // keys and the higher priority instead.
    void schedule(Job job);
    // Any thread. Adds keys to the queued job of `formula` and raises its
    // priority; nothing when no job of it is waiting (one running delivers
    // only the images it was given).
    void join(const MathFormula& formula, const QList<MathKey>& keys, Priority priority);

    // Any thread. Loads MathJax now rather than with the first formula.
    void warmUp();
    // Any thread.
    void stop();
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimitMs = limit.count(); }

private:
    void drain();
    void run(const Job& job);
    qsizetype queuedIndex(const MathFormula& formula) const;

    Deliver m_deliver;
    MathEngine m_engine;
    std::mutex m_mutex;
    QList<Job> m_queue;
    bool m_draining = false;
    std::atomic<bool> m_stopped{false};
    std::atomic<qint64> m_timeLimitMs{MathEngine::defaultTimeLimit.count()};
};

}  // namespace quorvel
