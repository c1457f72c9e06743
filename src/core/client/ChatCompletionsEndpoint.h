#pragma once

#include "client/CreateModelResponseQuery.h"
#include "client/ResponseStream.h"

#include <memory>

namespace quorvel {

struct Configuration;

// POST /chat/completions with a server-sent event answer, decoded into the
// events of a Responses stream (see ChatCompletionsStreamInterpreter).
class ChatCompletionsEndpoint {
public:
    explicit ChatCompletionsEndpoint(const Configuration& configuration);

    // Starts the stream at once. A query whose stream is not true sends
    // nothing; the stream then finishes with invalidQueryExpectedStreamTrue.
    std::unique_ptr<ResponseStream> createChatCompletionStreaming(const CreateModelResponseQuery& query) const;

private:
    const Configuration& m_configuration;
};

}  // namespace quorvel
