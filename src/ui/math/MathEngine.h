#pragma once

#include "MathSvg.h"
#include "MathWatchdog.h"

#include <QJSValue>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

class QJSEngine;

namespace quorvel {

// MathJax running in a QJSEngine: TeX in, SVG out. Not thread-safe: create
// and use it on one thread (the typesetter's worker); only interrupt() may be
// called from elsewhere. The script is loaded on first use.
class MathEngine {
public:
    // Longer sources are not worth trying: no answer holds such a formula, and
    // parsing one would only run into the time limit.
    static constexpr int maxSourceLength = 32 * 1024;
    static constexpr std::chrono::milliseconds defaultTimeLimit{2000};

    explicit MathEngine(QString scriptPath = QStringLiteral(":/quorvel/mathjax/typesetter.js"));
    ~MathEngine();
    MathEngine(const MathEngine&) = delete;
    MathEngine& operator=(const MathEngine&) = delete;

    // Loads the script if that has not happened yet; false if it cannot be.
    bool load();
    bool isLoaded() const { return m_typeset.isCallable(); }
    const QString& loadError() const { return m_loadError; }

    // A formula that runs past `limit` is abandoned and reported as failed.
    MathSvg typeset(const QString& latex, bool display, std::chrono::milliseconds limit = defaultTimeLimit);

    // From any thread: abandons the formula being typeset and refuses further
    // ones (used when shutting down).
    void interrupt();

private:
    QString m_scriptPath;
    std::unique_ptr<QJSEngine> m_engine;
    std::atomic<QJSEngine*> m_liveEngine{nullptr};
    std::atomic<bool> m_stopped{false};
    QJSValue m_typeset;
    QJSValue m_reset;
    QString m_loadError;
    MathWatchdog m_watchdog;
};

}  // namespace quorvel
