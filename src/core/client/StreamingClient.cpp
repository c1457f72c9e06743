#include "client/StreamingClient.h"

#include "client/ChatCompletionsStreamInterpreter.h"
#include "client/ClientWorkQueue.h"
#include "client/EventStreamOpening.h"
#include "client/JSONResponseErrorDecoder.h"
#include "client/ModelResponseEventsStreamInterpreter.h"
#include "client/NetworkTask.h"
#include "client/StreamChannel.h"

#include <deque>
#include <utility>

namespace quorvel {

namespace {

using ResponsesInterpreter = ModelResponseEventsStreamInterpreter;
using ChatInterpreter = ChatCompletionsStreamInterpreter;

// An error body is a few hundred bytes; a 404 page of any size says no more.
constexpr qsizetype kMaxProbeBody = 64 * 1024;

template <typename Interpreter> constexpr ServiceProtocol protocolOf()
{
    return std::is_same_v<Interpreter, ChatInterpreter> ? ServiceProtocol::chatCompletions : ServiceProtocol::responses;
}

// A Responses request of an automatic stream: what happens when the service
// turns out to lack the Responses API.
struct Fallback {
    StreamingClient::Request request;  // the same answer as Chat Completions
    bool divert = false;               // ask again as Chat Completions
    bool reading404 = false;           // a 404 whose body says which kind it is
    HTTPResponseInfo response;
    QByteArray body;
};

// A 404 of a service that has the endpoint but not the model.
bool namesMissingModel(const QByteArray& body)
{
    const auto response = JSONResponseErrorDecoder::decodeErrorResponse(body);
    return response && ClientError(*response).serviceCode() == QLatin1String("model_not_found");
}

// One stream's interpreter and the events it decoded from the current read:
// they reach the consumer's queue together, one hand-over per read.
template <typename Interpreter> struct Session {
    Interpreter interpreter;
    std::shared_ptr<StreamChannel> channel;
    std::deque<ResponseStreamEvent> decoded;
    // Whether the body is an event stream at all.
    EventStreamOpening opening;
    // The head of the successful answer, which a body that is no answer of a
    // model service is reported with.
    HTTPResponseInfo response;
    // An automatic request's report of the protocol, made at the first
    // event: a service is known to speak a protocol only once it answered
    // in it.
    StreamingClient::ProtocolLearned learned;

    void handOver()
    {
        if (!decoded.empty())
            channel->push(std::exchange(decoded, {}));
    }
    // The body ended without one event of the protocol, and it was not
    // JSON (which the interpreter reads as an error body).
    bool answeredNothing() const
    {
        return opening.verdict() != EventStreamOpening::Verdict::json && !interpreter.hasReadEvent();
    }
};

void endSession(Session<ResponsesInterpreter>& session, const std::optional<URLError>& error)
{
    session.interpreter.finish();
    session.handOver();
    session.channel->finish(error ? std::optional<ClientError>(*error) : std::nullopt);
}

void endSession(Session<ChatInterpreter>& session, const std::optional<URLError>& error)
{
    // The interpreter knows whether the answer was whole: a connection lost
    // after the finish reason costs nothing, one lost before it is the error.
    session.interpreter.finish(error ? std::optional<ClientError>(*error) : std::nullopt);
    session.handOver();
    session.channel->finish(std::nullopt);
}

void cancelTask(const std::weak_ptr<NetworkTask>& weakTask)
{
    if (const auto task = weakTask.lock())
        task->cancel();
}

template <typename Interpreter>
void startSession(BuiltRequest request, std::shared_ptr<StreamChannel> channel,
                  StreamingClient::ProtocolLearned learned = {}, std::shared_ptr<Fallback> fallback = {});

void startRequest(StreamingClient::Request request, std::shared_ptr<StreamChannel> channel,
                  StreamingClient::ProtocolLearned learned)
{
    if (auto* error = std::get_if<ClientError>(&request)) {
        channel->finish(std::move(*error));
        return;
    }
    startSession<ChatInterpreter>(std::get<BuiltRequest>(std::move(request)), std::move(channel), std::move(learned));
}

// Starts one stream on the worker thread. The worker's transfers keep the
// task alive while its response runs; nothing else holds it but weakly.
template <typename Interpreter>
void startSession(BuiltRequest request, std::shared_ptr<StreamChannel> channel,
                  StreamingClient::ProtocolLearned learned, std::shared_ptr<Fallback> fallback)
{
    auto task = std::make_shared<NetworkTask>(std::move(request));
    auto session = std::make_shared<Session<Interpreter>>();
    session->channel = channel;
    session->learned = learned;
    std::weak_ptr<NetworkTask> weakTask(task);
    Session<Interpreter>* s = session.get();  // the interpreter's callbacks live inside the session

    s->interpreter.onEventDispatched = [s](ResponseStreamEvent&& event) {
        if (s->learned) {
            std::exchange(s->learned, {})(protocolOf<Interpreter>());
            s->channel->resolveProtocol(protocolOf<Interpreter>());
        }
        s->decoded.push_back(std::move(event));
    };
    s->interpreter.onError = [s, weakTask](ClientError&& error) {
        s->handOver();
        s->channel->finish(std::move(error));
        // Nothing more of this answer can reach the consumer.
        cancelTask(weakTask);
    };
    if constexpr (std::is_same_v<Interpreter, ChatInterpreter>) {
        // The answer is whole; the transfer is left to end on its own so
        // that its connection can carry the next request. Anything the
        // service sends after this stops it (see onData).
        s->interpreter.onDone = [s] {
            s->handOver();
            s->channel->finish(std::nullopt);
        };
    }
    // What is no answer of a model service: an automatic request asks again
    // as Chat Completions (a service without the Responses API may answer
    // any address with a page), anything else ends with the error.
    const auto notAnAnswer = [session, learned, fallback] {
        if (fallback) {
            startRequest(std::move(fallback->request), session->channel, learned);
            return;
        }
        session->channel->finish(ClientError(NotAnEventStream{session->response}));
    };
    task->onResponse = [session, fallback](const HTTPResponseInfo& response) {
        const int status = response.statusCode;
        if (status > 399) {
            if (fallback && status == 405) {
                fallback->divert = true;
                return false;
            }
            if (fallback && status == 404) {
                fallback->reading404 = true;
                fallback->response = response;
                return true;
            }
            session->channel->finish(ClientError(OpenAIError::statusError(response, status)));
            return false;
        }
        session->response = response;
        return true;
    };
    task->onData = [session, weakTask, fallback, notAnAnswer](const QByteArray& bytes) {
        if (fallback && fallback->reading404) {
            fallback->body.append(bytes.first(std::min(bytes.size(), kMaxProbeBody - fallback->body.size())));
            return;
        }
        if (session->channel->isClosed()) {
            cancelTask(weakTask);
            return;
        }
        if (session->opening.verdict() == EventStreamOpening::Verdict::undecided &&
            session->opening.feed(bytes) == EventStreamOpening::Verdict::other) {
            cancelTask(weakTask);
            notAnAnswer();
            return;
        }
        session->interpreter.processData(bytes);
        session->handOver();
    };
    task->onComplete = [session, learned, fallback, notAnAnswer](const std::optional<URLError>& error) {
        if (fallback && (fallback->divert || (fallback->reading404 && !namesMissingModel(fallback->body)))) {
            // The service has no Responses API: the answer is asked for
            // again, its events not yet begun.
            if (!session->channel->isClosed())
                startRequest(std::move(fallback->request), session->channel, learned);
            return;
        }
        if (fallback && fallback->reading404) {
            session->channel->finish(ClientError(OpenAIError::statusError(fallback->response, 404)));
            return;
        }
        if (!error && !session->channel->isClosed() && session->answeredNothing()) {
            notAnAnswer();
            return;
        }
        endSession(*session, error);
    };
    channel->cancelRequest = [weakTask] { cancelTask(weakTask); };
    task->start();
}

template <typename Interpreter>
void perform(StreamingClient::Request request, const std::shared_ptr<StreamChannel>& channel)
{
    if (auto* error = std::get_if<ClientError>(&request)) {
        channel->finish(std::move(*error));
        return;
    }
    ClientWorkQueue::post([built = std::get<BuiltRequest>(std::move(request)), channel]() mutable {
        // A stream cancelled before its turn on the queue never starts.
        if (channel->isClosed())
            return;
        startSession<Interpreter>(std::move(built), channel);
    });
}

}  // namespace

std::unique_ptr<ResponseStream> StreamingClient::makeStream(std::shared_ptr<StreamChannel>& channel)
{
    channel = std::make_shared<StreamChannel>();
    return std::unique_ptr<ResponseStream>(new ResponseStream(channel));
}

std::unique_ptr<ResponseStream> StreamingClient::performResponsesStreamingRequest(Request request)
{
    std::shared_ptr<StreamChannel> channel;
    auto stream = makeStream(channel);
    perform<ResponsesInterpreter>(std::move(request), channel);
    return stream;
}

std::unique_ptr<ResponseStream> StreamingClient::performChatCompletionsStreamingRequest(Request request)
{
    std::shared_ptr<StreamChannel> channel;
    auto stream = makeStream(channel);
    perform<ChatInterpreter>(std::move(request), channel);
    return stream;
}

std::unique_ptr<ResponseStream> StreamingClient::performAutomaticStreamingRequest(Request responsesRequest,
                                                                                  Request chatCompletionsRequest,
                                                                                  ProtocolLearned learned)
{
    std::shared_ptr<StreamChannel> channel;
    auto stream = makeStream(channel);
    if (auto* error = std::get_if<ClientError>(&responsesRequest)) {
        channel->finish(std::move(*error));
        return stream;
    }
    auto fallback = std::make_shared<Fallback>();
    fallback->request = std::move(chatCompletionsRequest);
    ClientWorkQueue::post([built = std::get<BuiltRequest>(std::move(responsesRequest)), channel, fallback,
                           learned = std::move(learned)]() mutable {
        if (channel->isClosed())
            return;
        startSession<ResponsesInterpreter>(std::move(built), channel, std::move(learned), std::move(fallback));
    });
    return stream;
}

}  // namespace quorvel
