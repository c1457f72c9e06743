#pragma once

#include <chrono>
#include <memory>
#include <vector>

namespace quorvel {

class NetworkTask;

// The client's libcurl multi handle: every transfer of the process runs on
// the one worker thread that drives it, over connections it keeps for
// reuse. A pass reads whatever each socket holds and hands it to its task
// in one piece; the thread sleeps in one poll over all sockets in between.
// Used on the worker thread only, but for wakeUp().
class CurlMulti {
public:
    CurlMulti();
    // Drops every transfer still running, without callbacks.
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    // The one the calling thread drives, or null.
    static CurlMulti* current();
    static void setCurrent(CurlMulti* multi);

    bool add(std::shared_ptr<NetworkTask> task);
    void remove(NetworkTask* task);
    // Drops every transfer, without callbacks.
    void dropAll();
    bool isIdle() const { return m_tasks.empty(); }

    // Moves every transfer on as far as it can go now: sends, reads, hands
    // on what arrived, completes what ended or stood still too long.
    void pass();
    // Sleeps until a socket is ready, a transfer's time runs out, wakeUp()
    // is called or maxWait has passed.
    void wait(std::chrono::milliseconds maxWait);
    // Any thread: ends the current or the next wait at once.
    void wakeUp();

private:
    void* m_multi = nullptr;  // CURLM*
    std::vector<std::shared_ptr<NetworkTask>> m_tasks;
    // Removed during a pass: kept until it ends, as their own code may be
    // what removed them.
    std::vector<std::shared_ptr<NetworkTask>> m_retired;
    // A stream that arrives in small pieces as fast as it is read would cost
    // a pass (and a wake-up of its consumer) per piece: after a small read
    // that came right after another one the next wait starts with a short
    // pause, so that the following read takes many pieces at once.
    std::chrono::steady_clock::time_point m_lastArrival;
    bool m_gather = false;
};

}  // namespace quorvel
