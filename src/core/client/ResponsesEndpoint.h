#pragma once

#include "client/CreateModelResponseQuery.h"
#include "client/ResponseStream.h"

#include <memory>

namespace quorvel {

struct Configuration;

// POST /responses with a server-sent event answer.
class ResponsesEndpoint {
public:
    explicit ResponsesEndpoint(const Configuration& configuration);

    // Starts the stream at once. A query whose stream is not true sends
    // nothing; the stream then finishes with invalidQueryExpectedStreamTrue.
    std::unique_ptr<ResponseStream> createResponseStreaming(const CreateModelResponseQuery& query) const;

private:
    const Configuration& m_configuration;
};

}  // namespace quorvel
