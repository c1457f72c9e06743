#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class QJSEngine;

namespace quorvel {

// Interrupts a JavaScript engine whose current run passes its deadline. The
// engine runs on another thread; QJSEngine::setInterrupted is the one call
// that may be made from outside it.
class MathWatchdog {
public:
    MathWatchdog();
    ~MathWatchdog();
    MathWatchdog(const MathWatchdog&) = delete;
    MathWatchdog& operator=(const MathWatchdog&) = delete;

    // Starts timing a run of `engine`; it is interrupted unless disarm() comes
    // first.
    void arm(QJSEngine* engine, std::chrono::milliseconds limit);
    // Ends the run. Returns whether the engine was interrupted; after it
    // returns no interruption for this run can still happen.
    bool disarm();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QJSEngine* m_engine = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_fired = false;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace quorvel
