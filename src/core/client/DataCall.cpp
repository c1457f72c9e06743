/*
 * Runs a request on the client's work queue and collects its whole answer, handing the outcome
 * back through a channel shared by the DataCall and the worker-side callbacks. start() makes the
 * channel and the object before posting the job, so a cancel that comes before the job runs makes
 * it return without creating a task. The callback attached in the constructor calls deliver(),
 * which takes the outcome at most once and emits finished().
 */
#include "client/DataCall.h"

#include "client/CallChannel.h"
#include "client/ClientWorkQueue.h"
#include "client/NetworkTask.h"

namespace quorvel {

DataCall::DataCall(std::shared_ptr<Channel> channel) : m_channel(std::move(channel))
{
    m_channel->attach(this, [this] { deliver(); });
}

DataCall::~DataCall()
{
    // Detached first, so the callback given in the constructor, which captures this, is not left
    // pointing at a destroyed object.
    m_channel->detach();
    if (!m_finished)
        m_channel->cancel();
}

std::unique_ptr<DataCall> DataCall::start(BuiltRequest request, qsizetype maxBodyBytes)
{
    auto channel = std::make_shared<Channel>();
    std::unique_ptr<DataCall> call(new DataCall(channel));
    ClientWorkQueue::post([request = std::move(request), channel, maxBodyBytes]() mutable {
        if (channel->isCancelled())
            return;
        auto task = std::make_shared<NetworkTask>(std::move(request));
        auto response = std::make_shared<Response>();
        task->onResponse = [response](const HTTPResponseInfo& info) {
            response->info = info;
            return true;
        };
        // What is read stops at the limit: a service that sends far more
        // than the answer can be costs no more memory than the limit.
        task->onData = [response, channel, maxBodyBytes,
                        weakTask = std::weak_ptr<NetworkTask>(task)](const QByteArray& bytes) {
            // Written as a subtraction so the sum is never formed; e.g. limit 100, body 90, chunk
            // 20: 20 > 10, so the task is cancelled and an empty tooLarge response completes the
            // call.
            if (bytes.size() > maxBodyBytes - response->body.size()) {
                if (const auto task = weakTask.lock())
                    task->cancel();
                response->body = QByteArray();
                response->tooLarge = true;
                channel->complete(std::move(*response));
                return;
            }
            response->body.append(bytes);
        };
        task->onComplete = [response, channel](const std::optional<URLError>& error) {
            // A status code of 0 means no head came, so the failure becomes the call's error;
            // otherwise the body so far is kept with the failure as its interruption.
            if (error && response->info.statusCode == 0) {
                channel->complete(ClientError(*error));
                return;
            }
            response->interruption = error;
            channel->complete(std::move(*response));
        };
        channel->cancelRequest = [weakTask = std::weak_ptr<NetworkTask>(task)] {
            if (const auto task = weakTask.lock())
                task->cancel();
        };
        task->start();
    });
    return call;
}

void DataCall::cancel()
{
    if (m_finished)
        return;
    m_channel->cancel();
}

void DataCall::deliver()
{
    if (m_finished)
        return;
    auto outcome = m_channel->take();
    if (!outcome)
        return;
    m_finished = true;
    if (auto* response = std::get_if<Response>(&*outcome))
        m_response = std::move(*response);
    else
        m_error = std::get<ClientError>(std::move(*outcome));
    emit finished();
}

}  // namespace quorvel
