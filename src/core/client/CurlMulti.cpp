#include "client/CurlMulti.h"

#include "client/NetworkTask.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace quorvel {

namespace {
// Below this a pass took in a few pieces of a stream, not a backlog.
constexpr qsizetype kSmallPass = 16 * 1024;
// Passes closer together than this are a stream outrunning its reader;
// the pause that follows is as long. Far below what a screen shows, and
// a model writing at reading pace never comes near it.
constexpr auto kGather = std::chrono::milliseconds(1);

thread_local CurlMulti* t_current = nullptr;
std::once_flag g_globalInit;

CURLM* multiOf(void* handle)
{
    return static_cast<CURLM*>(handle);
}
}  // namespace

CurlMulti::CurlMulti()
{
    // Once per process, before any transfer: libcurl's own global set-up
    // (TLS library, resolver) is not made for being raced.
    std::call_once(g_globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    // Streams to one HTTP/2 service share its connection.
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
}

CurlMulti::~CurlMulti()
{
    dropAll();
    curl_multi_cleanup(multiOf(m_multi));
}

void CurlMulti::dropAll()
{
    const auto tasks = std::move(m_tasks);
    m_tasks.clear();
    for (const auto& task : tasks) {
        curl_multi_remove_handle(multiOf(m_multi), task->m_easy);
        task->m_multi = nullptr;
        task->m_completed = true;
    }
    m_retired.clear();
}

CurlMulti* CurlMulti::current()
{
    return t_current;
}

void CurlMulti::setCurrent(CurlMulti* multi)
{
    t_current = multi;
}

bool CurlMulti::add(std::shared_ptr<NetworkTask> task)
{
    if (!m_multi || curl_multi_add_handle(multiOf(m_multi), task->m_easy) != CURLM_OK)
        return false;
    task->m_multi = this;
    m_tasks.push_back(std::move(task));
    return true;
}

void CurlMulti::remove(NetworkTask* task)
{
    if (task->m_multi != this)
        return;
    curl_multi_remove_handle(multiOf(m_multi), task->m_easy);
    task->m_multi = nullptr;
    const auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [task](const auto& t) { return t.get() == task; });
    if (it != m_tasks.end()) {
        m_retired.push_back(std::move(*it));
        m_tasks.erase(it);
    }
}

void CurlMulti::pass()
{
    int running = 0;
    curl_multi_perform(multiOf(m_multi), &running);
    const auto now = std::chrono::steady_clock::now();

    // A task's callbacks may cancel any task, itself included: the snapshot
    // keeps them all alive until the pass is over.
    const auto tasks = m_tasks;
    qsizetype received = 0;
    for (const auto& task : tasks)
        received += task->afterPass(now);
    if (received > 0) {
        m_gather = received < kSmallPass && now - m_lastArrival < kGather;
        m_lastArrival = now;
    } else {
        m_gather = false;
    }

    struct Done {
        NetworkTask* task;
        CURLcode result;
    };
    std::vector<Done> done;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multiOf(m_multi), &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        void* task = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &task);
        done.push_back({static_cast<NetworkTask*>(task), message->data.result});
    }
    for (const Done& d : done) {
        const auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [&d](const auto& t) { return t.get() == d.task; });
        if (it == m_tasks.end())
            continue;
        const std::shared_ptr<NetworkTask> task = *it;
        remove(task.get());
        task->finish(d.result);
    }

    for (const auto& task : std::vector(m_tasks))
        if (task->idleExpired(now))
            task->timeOut();
    m_retired.clear();
}

void CurlMulti::wait(std::chrono::milliseconds maxWait)
{
    using namespace std::chrono;
    milliseconds timeout = maxWait;
    const auto now = steady_clock::now();
    for (const auto& task : m_tasks) {
        const auto deadline = task->deadline();
        if (deadline != steady_clock::time_point::max())
            timeout = std::min(timeout, std::max(milliseconds(0), ceil<milliseconds>(deadline - now)));
    }
    if (m_gather && timeout >= kGather) {
        std::this_thread::sleep_for(kGather);
        timeout -= kGather;
    }
    curl_multi_poll(multiOf(m_multi), nullptr, 0, int(timeout.count()), nullptr);
}

void CurlMulti::wakeUp()
{
    curl_multi_wakeup(multiOf(m_multi));
}

}  // namespace quorvel
