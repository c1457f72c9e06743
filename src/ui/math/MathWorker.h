#pragma once

#include "MathEngine.h"
#include "MathKey.h"
#include "MathRendering.h"

#include <QCache>
#include <QObject>

#include <atomic>
#include <functional>

namespace quorvel {

// The typesetter's side on its worker thread: runs the engine, keeps the SVG
// of recent formulas (so a change of colour or size skips MathJax) and draws
// the images. Everything but stop() and setTimeLimit() runs on that thread.
class MathWorker : public QObject {
    Q_OBJECT
public:
    using Deliver = std::function<void(const MathKey&, const MathRendering&)>;

    explicit MathWorker(Deliver deliver);
    ~MathWorker() override;

    void typeset(const MathKey& key);

    // Any thread.
    void stop();
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimitMs = limit.count(); }

private:
    struct SvgKey {
        QString latex;
        bool display;
        friend bool operator==(const SvgKey&, const SvgKey&) = default;
        friend size_t qHash(const SvgKey& key, size_t seed = 0) { return qHashMulti(seed, key.latex, key.display); }
    };

    Deliver m_deliver;
    MathEngine m_engine;
    QCache<SvgKey, MathSvg> m_svgs;  // cost in KiB
    std::atomic<bool> m_stopped{false};
    std::atomic<qint64> m_timeLimitMs{MathEngine::defaultTimeLimit.count()};
};

}  // namespace quorvel
