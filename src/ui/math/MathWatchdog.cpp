/*
 * Times runs of a script engine on one background thread, which sleeps until armed, then until the
 * deadline, and interrupts the engine unless disarm() cleared it first. One mutex guards all
 * shared state; arm() and the destructor notify the thread so it reads that state again.
 */
#include "MathWatchdog.h"

#include <QJSEngine>

namespace quorvel {

// m_thread is declared last, so the mutex and other fields exist before run() starts on the new
// thread.
MathWatchdog::MathWatchdog() : m_thread([this] { run(); }) {}

MathWatchdog::~MathWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void MathWatchdog::arm(QJSEngine* engine, std::chrono::milliseconds limit)
{
    {
        std::lock_guard lock(m_mutex);
        m_engine = engine;
        m_deadline = std::chrono::steady_clock::now() + limit;
        m_fired = false;
    }
    m_wake.notify_all();
}

bool MathWatchdog::disarm()
{
    std::lock_guard lock(m_mutex);
    m_engine = nullptr;
    return m_fired;
}

void MathWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_engine) {
            m_wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() >= m_deadline) {
            // Under the lock, so disarm() cannot return between the check
            // and the interruption.
            m_engine->setInterrupted(true);
            m_fired = true;
            m_engine = nullptr;
            continue;
        }
        m_wake.wait_until(lock, m_deadline);
    }
}

}  // namespace quorvel
