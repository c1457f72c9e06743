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
// and each event's data is decoded strictly into its payload. A body that is
// JSON from its first byte is an error body however it arrives; one that
// cannot be read as one is an error too, never an empty answer.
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
    // Whether the body has carried an event of the Responses API (one this
    // client decodes): what tells a model service's answer from any other.
    bool hasReadEvent() const { return m_hasReadEvent; }

    // Decodes one event's data for the given event type (the server-sent
    // type, "message" when none). Returns nullopt and sets *skippedType for
    // a type that is not recognised; throws DecodingError for a bad payload.
    static std::optional<ResponseStreamEvent> decodeEvent(const QString& eventType, QByteArray data,
                                                          QString* skippedType);
    // decodeEvent takes a shortcut for the frequent small events (text and
    // reasoning deltas, search progress) that reads their members without a
    // document. It returns nullopt for anything it cannot read with certainty,
    // and must otherwise agree with the full decoder, decodeEventThoroughly.
    static std::optional<ResponseStreamEvent> decodeFrequentEvent(const QString& eventType, const QByteArray& data);
    static std::optional<ResponseStreamEvent> decodeEventThoroughly(const QString& eventType, QByteArray data,
                                                                    QString* skippedType);
    // True for the wire types this client decodes.
    static bool isRecognizedType(const QString& type);

private:
    void handleEvent(ServerSentEventsStreamParser::Event&& event);
    void reportJsonBody();

    ServerSentEventsStreamParser m_parser;
    // A body that opens with "{" is JSON, never an event stream: it is kept
    // (up to kMaxJsonBody bytes) and read as an error body at its end.
    static constexpr qsizetype kMaxJsonBody = 1 << 20;
    bool m_started = false;
    bool m_hasReadEvent = false;
    bool m_isJsonBody = false;
    QByteArray m_jsonBody;
};

}  // namespace quorvel
