/*
 * Builds a POST to /chat/completions from a Responses-style query, using the configuration's base
 * components, and hands it to StreamingClient, which returns the ResponseStream.
 */
#include "client/ChatCompletionsEndpoint.h"

#include "client/ChatCompletionsQuery.h"
#include "client/Configuration.h"
#include "client/StreamingClient.h"

namespace quorvel {

ChatCompletionsEndpoint::ChatCompletionsEndpoint(const Configuration& configuration) : m_configuration(configuration) {}

std::unique_ptr<ResponseStream>
ChatCompletionsEndpoint::createChatCompletionStreaming(const CreateModelResponseQuery& query) const
{
    // Only an explicit true passes. A missing or false stream hands StreamingClient a
    // CreateResponseError in place of a built request.
    if (query.stream != true)
        return StreamingClient::performChatCompletionsStreamingRequest(ClientError(CreateResponseError{}));
    JSONRequest request;
    request.body = ChatCompletionsQuery::body(query);
    request.url = m_configuration.components(QStringLiteral("/chat/completions"));
    request.method = QStringLiteral("POST");
    return StreamingClient::performChatCompletionsStreamingRequest(request.build(m_configuration));
}

}  // namespace quorvel
