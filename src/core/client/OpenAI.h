#pragma once

#include "client/AudioTranscriptionCall.h"
#include "client/AudioTranscriptionQuery.h"
#include "client/Configuration.h"
#include "client/ResponsesEndpoint.h"

#include <memory>

namespace quorvel {

// The model service client. Immutable after construction: a new API key
// needs a new client. Constructing sends nothing and cannot fail. All
// network work runs on the client's process-wide worker thread; results are
// delivered on the thread that asked for them (which needs an event loop).
class OpenAI {
public:
    explicit OpenAI(Configuration configuration);
    OpenAI(const OpenAI&) = delete;
    OpenAI& operator=(const OpenAI&) = delete;

    const Configuration& configuration() const { return m_configuration; }

    // Uploads recorded speech and decodes the answer.
    std::unique_ptr<AudioTranscriptionCall> audioTranscriptions(const AudioTranscriptionQuery& query) const;

private:
    Configuration m_configuration;

public:
    const ResponsesEndpoint responses;
};

}  // namespace quorvel
