#pragma once

#include "client/ClientError.h"
#include "client/JSONRequest.h"
#include "client/ResponseStream.h"
#include "client/ServiceProtocol.h"

#include <functional>
#include <memory>
#include <variant>

namespace quorvel {

class StreamChannel;

// Runs streaming requests: one network task per request on the worker
// thread, its body fed to the event interpreter of its protocol, the results
// handed to the consumer's ResponseStream. Streams are independent:
// cancelling one aborts only its own reply.
class StreamingClient {
public:
    using Request = std::variant<BuiltRequest, ClientError>;
    // Called on the worker thread with the protocol a service answered with.
    using ProtocolLearned = std::function<void(ServiceProtocol)>;

    // Start the request at once. A request that could not be built, or an
    // error value given instead of one, finishes the stream with that error.
    // A successful answer whose body does not open like an event stream (an
    // HTML page), or ends without one event of the protocol, finishes it
    // with NotAnEventStream: never an empty answer.
    static std::unique_ptr<ResponseStream> performResponsesStreamingRequest(Request request);
    static std::unique_ptr<ResponseStream> performChatCompletionsStreamingRequest(Request request);

    // Asks the Responses API first. When the service has none (it answers
    // 405, or 404 with an error code other than model_not_found, which is a
    // missing model and stays the error, or a successful status with a body
    // that is no event stream), the same answer is asked as Chat
    // Completions, before anything reached the consumer. Once a protocol's
    // request brings its first event, learned is called with it and the
    // stream reports it (ResponseStream::protocolResolved) before that
    // event; a service that never answered with an event teaches nothing.
    static std::unique_ptr<ResponseStream>
    performAutomaticStreamingRequest(Request responsesRequest, Request chatCompletionsRequest, ProtocolLearned learned);

private:
    static std::unique_ptr<ResponseStream> makeStream(std::shared_ptr<StreamChannel>& channel);
};

}  // namespace quorvel
