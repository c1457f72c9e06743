#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// Turns the bytes of a text/event-stream body into events. Bytes arrive in
// arbitrary pieces; the parser keeps only the unterminated tail of the last
// line between pieces, so its cost stays linear in the bytes received.
class ServerSentEventsStreamParser {
public:
    struct Event {
        std::optional<QString> id;  // the last event id seen on this stream so far
        QByteArray data;            // data lines joined by LF, no trailing LF
        QString eventType;          // "message" when the event named none
        std::optional<qint64> retry;

        // The data as text; empty when it is not valid UTF-8.
        QString decodedData() const;
        bool operator==(const Event&) const = default;
    };

    // A line the parser could not read. Reported and skipped; parsing goes on.
    struct ParsingError {
        enum class Kind { decodingFieldNameFailed, decodingFieldValueFailed };
        Kind kind = Kind::decodingFieldNameFailed;
        QByteArray fieldData;  // the field name, or the value for decodingFieldValueFailed
        QByteArray lineData;

        QString description() const;
        bool operator==(const ParsingError&) const = default;
    };

    std::function<void(Event&&)> onEventDispatched;
    std::function<void(ParsingError&&)> onError;

    // Feeds the next piece of the body.
    void processData(QByteArrayView data);
    // The body ended: an unfinished event or line is dropped, never dispatched.
    void finish();

    static bool isValidUtf8(QByteArrayView bytes);

private:
    void processLine(QByteArrayView line);
    void dispatch();

    bool m_isFirstChunk = true;
    QByteArray m_dataBuffer;
    QString m_eventTypeBuffer;
    QByteArray m_lastEventTypeBytes;
    QString m_lastEventType;
    std::optional<qint64> m_retry;
    std::optional<QString> m_lastEventIdBuffer;
    // The tail of the previous piece that did not end with a line end.
    QByteArray m_incompleteLine;
    // The tail ended with a CR whose meaning depends on the next byte.
    bool m_pendingCR = false;
};

}  // namespace quorvel
