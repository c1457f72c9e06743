/*
 * Sends a streaming Responses query as a POST to the configuration's "/responses" path and hands
 * the built request to the streaming client, which returns the stream.
 */
#include "client/ResponsesEndpoint.h"

#include "client/Configuration.h"
#include "client/StreamingClient.h"

namespace quorvel {

ResponsesEndpoint::ResponsesEndpoint(const Configuration& configuration) : m_configuration(configuration) {}

std::unique_ptr<ResponseStream> ResponsesEndpoint::createResponseStreaming(const CreateModelResponseQuery& query) const
{
    // A stream flag that is anything but true sends nothing. The stream returned instead ends with
    // an error.
    if (query.stream != true)
        return StreamingClient::performResponsesStreamingRequest(ClientError(CreateResponseError{}));
    JSONRequest request;
    request.body = toJson(query);
    request.url = m_configuration.components(QStringLiteral("/responses"));
    request.method = QStringLiteral("POST");
    // The request is built against the configuration, which this endpoint holds by reference.
    auto built = request.build(m_configuration);
    return StreamingClient::performResponsesStreamingRequest(std::move(built));
}

}  // namespace quorvel
