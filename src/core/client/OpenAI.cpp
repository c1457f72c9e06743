/*
 * Serves as the client's front: it chooses how a streamed answer is requested and runs audio
 * transcription uploads. The protocol in effect lives in a shared atomic that streams started in
 * automatic mode write to once they learn which protocol the service speaks, so later calls go to
 * it directly. A transcription builds its multipart request on the calling thread, then posts the
 * network work to the client work queue, where the body is gathered and decoded into the call's
 * channel when the transfer ends.
 */
#include "client/OpenAI.h"

#include "client/CallChannel.h"
#include "client/ChatCompletionsQuery.h"
#include "client/ClientWorkQueue.h"
#include "client/JSONResponseErrorDecoder.h"
#include "client/MultipartFormDataRequest.h"
#include "client/NetworkTask.h"
#include "client/StreamingClient.h"

namespace quorvel {

OpenAI::OpenAI(Configuration configuration)
    : m_configuration(std::move(configuration)),
      m_learnedProtocol(std::make_shared<std::atomic<ServiceProtocol>>(m_configuration.protocol)),
      responses(m_configuration), chatCompletions(m_configuration)
{
}

ServiceProtocol OpenAI::protocol() const
{
    return m_learnedProtocol->load();
}

std::unique_ptr<ResponseStream> OpenAI::streamAnswer(const CreateModelResponseQuery& query) const
{
    // A fixed protocol goes straight to its client; only automatic falls through to probing.
    switch (protocol()) {
    case ServiceProtocol::responses: return responses.createResponseStreaming(query);
    case ServiceProtocol::chatCompletions: return chatCompletions.createChatCompletionStreaming(query);
    case ServiceProtocol::automatic: break;
    }
    // In automatic mode a query that is not streamed goes as a Responses request; only a streamed
    // one is prepared both ways.
    if (query.stream != true)
        return responses.createResponseStreaming(query);
    JSONRequest asResponses;
    asResponses.body = toJson(query);
    asResponses.url = m_configuration.components(QStringLiteral("/responses"));
    JSONRequest asChatCompletions;
    asChatCompletions.body = ChatCompletionsQuery::body(query);
    asChatCompletions.url = m_configuration.components(QStringLiteral("/chat/completions"));
    // Both request forms are built up front and handed over together; the callback holds its own
    // copy of the shared pointer, so storing the learned protocol works even after this object is
    // gone.
    auto stream = StreamingClient::performAutomaticStreamingRequest(
        asResponses.build(m_configuration), asChatCompletions.build(m_configuration),
        [learned = m_learnedProtocol](ServiceProtocol protocol) { learned->store(protocol); });
    // The stream is the connection's context, so the connection ends with the stream.
    if (onProtocolResolved)
        QObject::connect(stream.get(), &ResponseStream::protocolResolved, stream.get(), onProtocolResolved);
    return stream;
}

namespace {
// A body that decodes as a transcription is the result; failing that, a service error body becomes
// that error, and anything else a JSON decoding error with the decoder's message.
CallChannel<AudioTranscriptionResult>::Outcome decodeTranscription(const QByteArray& body, ParsingOptions options)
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
    auto channel = std::make_shared<CallChannel<AudioTranscriptionResult>>();
    std::unique_ptr<AudioTranscriptionCall> call(new AudioTranscriptionCall(channel));

    MultipartFormDataRequest request;
    request.url = m_configuration.components(QStringLiteral("/audio/transcriptions"));
    request.method = QStringLiteral("POST");
    request.body = [query](const QString& boundary) { return query.encode(boundary); };
    auto built = request.build(m_configuration);
    // A request that cannot be built completes the channel at once; the call is returned already
    // finished.
    if (auto* error = std::get_if<ClientError>(&built)) {
        channel->complete(std::move(*error));
        return call;
    }
    const ParsingOptions options = m_configuration.parsingOptions;
    ClientWorkQueue::post([built = std::get<BuiltRequest>(std::move(built)), channel, options]() mutable {
        // A call cancelled before the queued work runs sends nothing.
        if (channel->isCancelled())
            return;
        auto task = std::make_shared<NetworkTask>(std::move(built));
        // Shared by the data and completion callbacks: every read is appended, and the whole body
        // is decoded only once the transfer ends normally.
        auto body = std::make_shared<QByteArray>();
        task->onData = [body](const QByteArray& bytes) { body->append(bytes); };
        task->onComplete = [body, channel, options](const std::optional<URLError>& error) {
            if (error)
                channel->complete(ClientError(*error));
            else
                channel->complete(decodeTranscription(*body, options));
        };
        // Holds the task weakly, so cancelling after the task is gone does nothing.
        channel->cancelRequest = [weakTask = std::weak_ptr<NetworkTask>(task)] {
            if (const auto task = weakTask.lock())
                task->cancel();
        };
        task->start();
    });
    return call;
}

}  // namespace quorvel
