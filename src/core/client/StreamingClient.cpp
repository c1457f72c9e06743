#include "client/StreamingClient.h"

#include "client/ClientWorkQueue.h"
#include "client/ModelResponseEventsStreamInterpreter.h"
#include "client/NetworkTask.h"
#include "client/StreamChannel.h"

#include <QPointer>

namespace quorvel {

namespace {

// Starts one stream on the worker thread. The task is a child of the work
// queue's context object, which keeps it alive while its response runs; it
// removes itself once completion has been handled.
void startSession(BuiltRequest request, std::shared_ptr<StreamChannel> channel)
{
    auto* task = new NetworkTask(std::move(request), ClientWorkQueue::context());
    auto interpreter = std::make_shared<ModelResponseEventsStreamInterpreter>();
    QPointer<NetworkTask> weakTask(task);

    interpreter->onEventDispatched = [channel](ResponseStreamEvent&& event) { channel->push(std::move(event)); };
    interpreter->onError = [channel, weakTask](ClientError&& error) {
        channel->finish(std::move(error));
        // Nothing more of this answer can reach the consumer. The reply is
        // stopped once the interpreter has returned, not from inside it.
        if (weakTask)
            QMetaObject::invokeMethod(weakTask, &NetworkTask::cancel, Qt::QueuedConnection);
    };
    task->onResponse = [channel](const HTTPResponseInfo& response) {
        if (response.statusCode > 399) {
            channel->finish(ClientError(OpenAIError::statusError(response, response.statusCode)));
            return false;
        }
        return true;
    };
    task->onData = [interpreter, channel, weakTask](const QByteArray& bytes) {
        if (channel->isClosed()) {
            if (weakTask)
                weakTask->cancel();
            return;
        }
        interpreter->processData(bytes);
    };
    task->onComplete = [interpreter, channel, task](const std::optional<URLError>& error) {
        interpreter->finish();
        channel->finish(error ? std::optional<ClientError>(*error) : std::nullopt);
        task->deleteLater();
    };
    channel->cancelRequest = [weakTask] {
        if (weakTask)
            weakTask->cancel();
    };
    task->start();
}

}  // namespace

std::unique_ptr<ResponseStream>
StreamingClient::performResponsesStreamingRequest(std::variant<BuiltRequest, ClientError> request)
{
    auto channel = std::make_shared<StreamChannel>();
    std::unique_ptr<ResponseStream> stream(new ResponseStream(channel));
    if (auto* error = std::get_if<ClientError>(&request)) {
        channel->finish(std::move(*error));
        return stream;
    }
    ClientWorkQueue::post([built = std::get<BuiltRequest>(std::move(request)), channel]() mutable {
        // A stream cancelled before its turn on the queue never starts.
        if (channel->isClosed())
            return;
        startSession(std::move(built), channel);
    });
    return stream;
}

}  // namespace quorvel
