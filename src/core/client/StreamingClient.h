#pragma once

#include "client/ClientError.h"
#include "client/JSONRequest.h"
#include "client/ResponseStream.h"

#include <memory>
#include <variant>

namespace quorvel {

// Runs streaming requests: one network task per request on the worker
// thread, its body fed to a Responses event interpreter, the results handed
// to the consumer's ResponseStream. Streams are independent: cancelling one
// aborts only its own reply.
class StreamingClient {
public:
    // Starts the request at once. A request that could not be built, or an
    // error value given instead of one, finishes the stream with that error.
    static std::unique_ptr<ResponseStream>
    performResponsesStreamingRequest(std::variant<BuiltRequest, ClientError> request);
};

}  // namespace quorvel
