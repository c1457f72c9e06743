#pragma once

#include <QObject>

#include <functional>

class QNetworkAccessManager;
class QThread;

namespace quorvel {

// The client's one process-wide serial work queue: a worker thread, started
// on first use, on which every network reply, the event-stream parsing and
// the event decoding of all clients run, one task at a time.
class ClientWorkQueue {
public:
    // Queues a task on the worker thread.
    static void post(std::function<void()> task);
    // The object tasks run under; network tasks are made its children.
    // Worker thread only.
    static QObject* context();
    // The HTTP client of the worker thread. Worker thread only.
    static QNetworkAccessManager* network();
    static QThread* thread();
};

}  // namespace quorvel
