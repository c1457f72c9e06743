#pragma once

#include <functional>

namespace quorvel {

// The client's one process-wide serial work queue: a worker thread, started
// on first use, on which every network transfer (libcurl, see CurlMulti),
// the event-stream parsing and the event decoding of all clients run, one
// task at a time. It has no Qt event loop: work reaches it through post().
class ClientWorkQueue {
public:
    // Queues a task on the worker thread; callable from any thread, the
    // worker's own included (the task then runs after the current one).
    // After the application object has gone, tasks are dropped.
    static void post(std::function<void()> task);
};

}  // namespace quorvel
