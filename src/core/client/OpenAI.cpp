#include "client/OpenAI.h"

#include "client/CallChannel.h"
#include "client/ClientWorkQueue.h"
#include "client/JSONResponseErrorDecoder.h"
#include "client/MultipartFormDataRequest.h"
#include "client/NetworkTask.h"

#include <QPointer>

namespace quorvel {

OpenAI::OpenAI(Configuration configuration) : m_configuration(std::move(configuration)), responses(m_configuration) {}

namespace {
CallChannel::Outcome decodeTranscription(const QByteArray& body, ParsingOptions options)
{
    try {
        return AudioTranscriptionResult::decode(body, options);
    } catch (const DecodingError& e) {
        // The status is not examined: an error body of any status is the
        // service's own account of the failure.
        if (auto errorResponse = JSONResponseErrorDecoder::decodeErrorResponse(body))
            return ClientError(*errorResponse);
        return ClientError(JSONDecodingError{QString::fromStdString(e.what())});
    }
}
}  // namespace

std::unique_ptr<AudioTranscriptionCall> OpenAI::audioTranscriptions(const AudioTranscriptionQuery& query) const
{
    auto channel = std::make_shared<CallChannel>();
    std::unique_ptr<AudioTranscriptionCall> call(new AudioTranscriptionCall(channel));

    MultipartFormDataRequest request;
    request.url = m_configuration.components(QStringLiteral("/audio/transcriptions"));
    request.method = QStringLiteral("POST");
    request.body = [query](const QString& boundary) { return query.encode(boundary); };
    auto built = request.build(m_configuration);
    if (auto* error = std::get_if<ClientError>(&built)) {
        channel->complete(std::move(*error));
        return call;
    }
    const ParsingOptions options = m_configuration.parsingOptions;
    ClientWorkQueue::post([built = std::get<BuiltRequest>(std::move(built)), channel, options]() mutable {
        if (channel->isCancelled())
            return;
        auto* task = new NetworkTask(std::move(built), ClientWorkQueue::context());
        auto body = std::make_shared<QByteArray>();
        task->onData = [body](const QByteArray& bytes) { body->append(bytes); };
        task->onComplete = [task, body, channel, options](const std::optional<URLError>& error) {
            if (error)
                channel->complete(ClientError(*error));
            else
                channel->complete(decodeTranscription(*body, options));
            task->deleteLater();
        };
        QPointer<NetworkTask> weakTask(task);
        channel->cancelRequest = [weakTask] {
            if (weakTask)
                weakTask->cancel();
        };
        task->start();
    });
    return call;
}

}  // namespace quorvel
