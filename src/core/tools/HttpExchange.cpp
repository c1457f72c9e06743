/*
 * Runs one HTTP request on the client work queue and hands its response head, body pieces and end
 * back to the owner's thread in order. Worker callbacks push events into a shared Link under its
 * mutex. The first push into an empty queue posts a queued deliver(), which drains the whole
 * batch. cancel() sets the link's cancelled flag and clears its owner under that mutex, so later
 * pushes are dropped, and then asks the worker to cancel the task.
 */
#include "tools/HttpExchange.h"

#include "client/ClientWorkQueue.h"
#include "client/NetworkTask.h"

#include <QMetaObject>
#include <QPointer>

#include <deque>
#include <mutex>
#include <variant>

namespace quorvel {

struct HttpExchange::Link {
    struct End {
        std::optional<URLError> error;
    };
    using Event = std::variant<HTTPResponseInfo, QByteArray, End>;

    // Worker side: queues an event, waking the owner only when its queue was
    // empty, so that a fast stream costs one hand-over per batch of pieces.
    void push(Event event)
    {
        std::lock_guard lock(mutex);
        if (cancelled)
            return;
        const bool wake = events.empty();
        events.push_back(std::move(event));
        // Owner is cleared by cancel() under this same mutex, so no deliver is posted once the
        // exchange is cancelled.
        if (wake && owner)
            QMetaObject::invokeMethod(
                owner, [owner = owner] { owner->deliver(); }, Qt::QueuedConnection);
    }

    std::deque<Event> take()
    {
        std::lock_guard lock(mutex);
        // Swapping out the whole deque lets one deliver() take every event pushed since its
        // wake-up.
        return std::exchange(events, {});
    }

    std::mutex mutex;
    std::deque<Event> events;
    HttpExchange* owner = nullptr;
    bool cancelled = false;
    // Worker side only.
    std::weak_ptr<NetworkTask> task;
};

HttpExchange::HttpExchange(std::shared_ptr<Link> link, QObject* parent) : QObject(parent), m_link(std::move(link)) {}

HttpExchange::~HttpExchange()
{
    cancel();
}

std::unique_ptr<HttpExchange> HttpExchange::start(BuiltRequest request, QObject* parent)
{
    auto link = std::make_shared<Link>();
    std::unique_ptr<HttpExchange> exchange(new HttpExchange(link, parent));
    // Set before the work is posted, so the first push already finds an owner to wake.
    link->owner = exchange.get();
    ClientWorkQueue::post([request = std::move(request), link]() mutable {
        {
            std::lock_guard lock(link->mutex);
            // A cancel that comes before the worker runs keeps the task from being created at all.
            if (link->cancelled)
                return;
        }
        auto task = std::make_shared<NetworkTask>(std::move(request));
        link->task = task;
        task->onResponse = [link](const HTTPResponseInfo& info) {
            link->push(info);
            return true;
        };
        task->onData = [link](const QByteArray& bytes) { link->push(bytes); };
        task->onComplete = [link](const std::optional<URLError>& error) { link->push(Link::End{error}); };
        task->start();
    });
    return exchange;
}

void HttpExchange::cancel()
{
    {
        std::lock_guard lock(m_link->mutex);
        if (m_link->cancelled)
            return;
        m_link->cancelled = true;
        m_link->owner = nullptr;
        // A deliver() already posted then finds nothing to take.
        m_link->events.clear();
    }
    m_finished = true;
    ClientWorkQueue::post([link = m_link] {
        // The task pointer is only touched on the worker, so the lookup runs there too.
        if (const auto task = link->task.lock())
            task->cancel();
    });
}

void HttpExchange::deliver()
{
    // A callback may destroy this exchange, so each event first checks that it is still alive.
    QPointer<HttpExchange> alive(this);
    for (auto& event : m_link->take()) {
        if (!alive || m_finished)
            return;
        if (auto* head = std::get_if<HTTPResponseInfo>(&event)) {
            if (onHead)
                onHead(*head);
        } else if (auto* bytes = std::get_if<QByteArray>(&event)) {
            if (onData)
                onData(*bytes);
        } else {
            // Set before onFinished runs, so the end is reported once even if the callback
            // re-enters.
            m_finished = true;
            if (onFinished)
                onFinished(std::get<Link::End>(event).error);
            return;
        }
    }
}

QByteArray HttpExchange::header(const HTTPResponseInfo& info, QByteArrayView name)
{
    // The first matching header wins, so "content-type" matches "Content-Type".
    for (const auto& [key, value] : info.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

}  // namespace quorvel
