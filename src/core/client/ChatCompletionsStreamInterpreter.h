#pragma once

#include "client/ChatCompletionChunk.h"
#include "client/ClientError.h"
#include "client/ResponseStreamEvent.h"
#include "client/ServerSentEventsStreamParser.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// Turns the body of a Chat Completions stream into the events a Responses
// stream would carry, so that everything downstream reads one kind of
// stream: text as response.output_text.delta, reasoning (delta.reasoning_content,
// delta.reasoning, or a <think>…</think> block leading the text) as
// response.reasoning_text.delta, an error object in place of a chunk as an
// "error" event, and a normal end as response.completed.
//
// A finish reason of "length" or "content_filter" keeps the text and ends
// with an "error" event whose message is the sentence shown for it; any
// other reason ("stop", and "tool_calls" or a reason of a newer service,
// which this client never asks for) ends the answer normally. A body that
// ends with neither a finish reason nor "[DONE]" was cut off: it ends with
// the error of a lost connection.
class ChatCompletionsStreamInterpreter {
public:
    ChatCompletionsStreamInterpreter();

    static inline const QString kLengthSentence = QStringLiteral("The answer was cut off at the model's length limit.");
    static inline const QString kContentFilterSentence =
        QStringLiteral("The answer was stopped by the service's content filter.");

    std::function<void(ResponseStreamEvent&&)> onEventDispatched;
    std::function<void(ClientError&&)> onError;
    // "[DONE]" arrived: nothing more belongs to the answer. Optional.
    std::function<void()> onDone;

    void processData(QByteArrayView chunk);
    // The body ended, or the connection failed with networkError. An answer
    // cut short ends with networkError, or with the error of a lost
    // connection when the connection itself ended cleanly; a whole one
    // (finish reason seen) ends normally either way.
    void finish(std::optional<ClientError> networkError = std::nullopt);
    // Whether the body has carried a chunk or the "[DONE]" line: what tells
    // a model service's answer from any other.
    bool hasReadEvent() const { return m_hasReadEvent; }

    // Decodes one chunk's data: the shortcut when it can, else the full
    // decoder (which throws DecodingError).
    static ChatCompletionChunk decodeChunk(QByteArrayView data);

private:
    enum class ThinkState {
        leading,     // only white space so far: a <think> block may still open the text
        opening,     // the text so far is white space and the start of "<think>"
        thinking,    // inside the leading block: text is reasoning
        afterThink,  // after "</think>": blank lines are dropped
        text,        // everything is answer text
    };

    void handleEvent(ServerSentEventsStreamParser::Event&& event);
    void handleChunk(const ChatCompletionChunk& chunk);
    void handleContent(const QString& content);
    void handleFinishReason(const QString& reason);
    void flushHeldText();
    void complete();
    void think(const QString& piece);
    void leaveThinking(const QString& piece);
    void reportJsonBody();
    void emitText(const QString& text);
    void emitReasoning(const QString& text);
    void emitError(ErrorEvent error);
    void fail(ClientError&& error);

    ServerSentEventsStreamParser m_parser;
    static constexpr qsizetype kMaxJsonBody = 1 << 20;
    bool m_started = false;
    bool m_isJsonBody = false;
    QByteArray m_jsonBody;

    ThinkState m_think = ThinkState::leading;
    // Text held back while it may still turn out to be part of a tag, or
    // (before the answer proper) white space that may still be dropped.
    QString m_held;
    qint64 m_sequence = 0;
    bool m_hasReadEvent = false;
    bool m_finished = false;  // a finish reason was seen
    bool m_done = false;      // "[DONE]" was seen
    bool m_failed = false;    // an error ended the answer
};

}  // namespace quorvel
