#include "client/ClientWorkQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QThread>

#include <mutex>

namespace quorvel {

namespace {
struct Worker {
    QThread* thread = nullptr;
    QObject* context = nullptr;
    QNetworkAccessManager* network = nullptr;
};

Worker& worker()
{
    static Worker w;
    return w;
}

std::once_flag g_started;

void shutDown()
{
    // Runs as the application object goes away: replies still running are
    // aborted there, on their own thread, before the thread stops.
    Worker& w = worker();
    if (!w.thread)
        return;
    if (w.thread->isRunning()) {
        QMetaObject::invokeMethod(
            w.context,
            [&w] {
                // Tasks own their replies, which must go before the HTTP client.
                const QObjectList children = w.context->children();
                for (QObject* child : children)
                    if (child != w.network)
                        delete child;
                delete w.network;
                w.network = nullptr;
            },
            Qt::BlockingQueuedConnection);
        w.thread->quit();
        w.thread->wait();
    }
}

void start()
{
    Worker& w = worker();
    w.thread = new QThread;
    w.thread->setObjectName(QStringLiteral("quorvel.client.work-queue"));
    w.context = new QObject;
    w.context->moveToThread(w.thread);
    w.thread->start(QThread::HighPriority);
    if (QCoreApplication::instance())
        qAddPostRoutine(shutDown);
}
}  // namespace

void ClientWorkQueue::post(std::function<void()> task)
{
    std::call_once(g_started, start);
    QMetaObject::invokeMethod(worker().context, std::move(task), Qt::QueuedConnection);
}

QObject* ClientWorkQueue::context()
{
    return worker().context;
}

QNetworkAccessManager* ClientWorkQueue::network()
{
    Worker& w = worker();
    if (!w.network)
        w.network = new QNetworkAccessManager(w.context);
    return w.network;
}

QThread* ClientWorkQueue::thread()
{
    std::call_once(g_started, start);
    return worker().thread;
}

}  // namespace quorvel
