#pragma once

#include "client/AudioTranscriptionCall.h"
#include "client/AudioTranscriptionQuery.h"
#include "client/ChatCompletionsEndpoint.h"
#include "client/Configuration.h"
#include "client/ResponsesEndpoint.h"

#include <atomic>
#include <functional>
#include <memory>

namespace quorvel {

// The model service client. Immutable after construction (but for the
// owner's onProtocolResolved, set before the first request): a new API key
// needs a new client. Constructing sends nothing and cannot fail. All
// network work runs on the client's process-wide worker thread; results are
// delivered on the thread that asked for them (which needs an event loop).
class OpenAI {
public:
    explicit OpenAI(Configuration configuration);
    OpenAI(const OpenAI&) = delete;
    OpenAI& operator=(const OpenAI&) = delete;

    const Configuration& configuration() const { return m_configuration; }

    // Streams an answer (or a title) in the configuration's protocol. The
    // query is written for the Responses API; Chat Completions gets the same
    // request in its own form, and its stream is decoded into the same
    // events. An automatic client tries the Responses API first and, when
    // the service has none, Chat Completions; the protocol that answered is
    // used for this client's later requests and reported through
    // onProtocolResolved.
    std::unique_ptr<ResponseStream> streamAnswer(const CreateModelResponseQuery& query) const;
    // The protocol this client's requests go out in: the configured one, or
    // for an automatic client the one it has learned (automatic until then).
    ServiceProtocol protocol() const;
    // Called on the thread that asked for the stream when an automatic
    // client learns which protocol the service speaks, so that its owner can
    // remember it for the service. Set before the first request.
    std::function<void(ServiceProtocol)> onProtocolResolved;

    // Uploads recorded speech and decodes the answer.
    std::unique_ptr<AudioTranscriptionCall> audioTranscriptions(const AudioTranscriptionQuery& query) const;

private:
    Configuration m_configuration;
    // What an automatic client has learned; shared with its streams, which
    // may outlive it.
    std::shared_ptr<std::atomic<ServiceProtocol>> m_learnedProtocol;

public:
    const ResponsesEndpoint responses;
    const ChatCompletionsEndpoint chatCompletions;
};

}  // namespace quorvel
