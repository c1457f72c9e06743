#pragma once

#include "client/ClientError.h"
#include "client/ResponseStreamEvent.h"
#include "client/ServerSentEventsStreamParser.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// Turns the body of a Responses stream into events: each body chunk is first
// checked for being a service error body, then parsed as server-sent events,
// and each event's data is decoded strictly into its payload.
class ModelResponseEventsStreamInterpreter {
public:
    ModelResponseEventsStreamInterpreter();

    std::function<void(ResponseStreamEvent&&)> onEventDispatched;
    std::function<void(ClientError&&)> onError;
    // An event of a type this client does not know (a newer event, "[DONE]"):
    // it is skipped and the stream goes on. Optional.
    std::function<void(const QString& type)> onEventSkipped;

    void processData(QByteArrayView chunk);
    void finish();

    // Decodes one event's data for the given event type (the server-sent
    // type, "message" when none). Returns nullopt and sets *skippedType for
    // a type that is not recognised; throws DecodingError for a bad payload.
    static std::optional<ResponseStreamEvent> decodeEvent(const QString& eventType, QByteArray data,
                                                          QString* skippedType);
    // True for the wire types this client decodes.
    static bool isRecognizedType(const QString& type);

private:
    void handleEvent(ServerSentEventsStreamParser::Event&& event);

    ServerSentEventsStreamParser m_parser;
};

}  // namespace quorvel
