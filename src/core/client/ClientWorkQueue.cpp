#include "client/ClientWorkQueue.h"

#include "client/CurlMulti.h"

#include <QCoreApplication>
#include <QThread>

#include <deque>
#include <mutex>

namespace quorvel {

namespace {

class Worker : public QThread {
public:
    Worker() { setObjectName(QStringLiteral("quorvel.client.work-queue")); }

    void post(std::function<void()> task)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(task));
        m_multi.wakeUp();
    }

    // Runs as the application object goes away: transfers still running are
    // dropped there, on their own thread, before the thread stops.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_multi.wakeUp();
        }
        wait();
    }

protected:
    void run() override
    {
        CurlMulti::setCurrent(&m_multi);
        std::deque<std::function<void()>> tasks;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
                tasks.swap(m_queue);
            }
            for (auto& task : tasks)
                task();
            // What the tasks held goes here, on the thread it belongs to.
            tasks.clear();
            m_multi.pass();
            {
                std::lock_guard lock(m_mutex);
                if (!m_queue.empty() || m_stopping)
                    continue;
            }
            // Idle, the thread sleeps until work is posted.
            m_multi.wait(std::chrono::minutes(1));
        }
        CurlMulti::setCurrent(nullptr);
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_queue);
        }
        tasks.clear();
        m_multi.dropAll();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    CurlMulti m_multi;
};

Worker* g_worker = nullptr;
std::once_flag g_started;

void shutDown()
{
    g_worker->stop();
}

void start()
{
    // Never deleted: posts may still come during the process's exit, and are
    // then dropped.
    g_worker = new Worker;
    g_worker->start(QThread::HighPriority);
    if (QCoreApplication::instance())
        qAddPostRoutine(shutDown);
}

}  // namespace

void ClientWorkQueue::post(std::function<void()> task)
{
    std::call_once(g_started, start);
    g_worker->post(std::move(task));
}

}  // namespace quorvel
