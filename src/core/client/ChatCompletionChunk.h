#pragma once

#include "client/ResponseStreamEvent.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorvel {

// One chunk of a Chat Completions stream, as far as an answer needs it: the
// first choice's new text and reasoning and why it finished, or the error a
// service sends in place of a chunk. Members this client does not read
// (ids, usage, timings, log probabilities, tool calls) are passed over.
struct ChatCompletionChunk {
    // False for a chunk with no choice, such as the closing usage chunk.
    bool hasChoice = false;
    std::optional<QString> content;
    // delta.reasoning_content, or delta.reasoning (services use either);
    // absent when neither carries text.
    std::optional<QString> reasoning;
    std::optional<QString> finishReason;
    // An error object sent in place of a chunk ({"error": {...}}, a bare
    // {"error": "text"}, or the flat {"object": "error", ...}).
    std::optional<ErrorEvent> error;

    bool operator==(const ChatCompletionChunk&) const = default;

    // The full decoder: throws DecodingError for data that is not a chunk
    // (not JSON, nested too deep, members of the wrong type).
    static ChatCompletionChunk decode(QByteArrayView data);
    // The shortcut for the frequent chunk that carries a delta: reads it
    // without a document, or returns nullopt for anything it cannot read with
    // certainty. Wherever it reads a chunk, decode() reads the same.
    static std::optional<ChatCompletionChunk> decodeFrequent(QByteArrayView data);
};

}  // namespace quorvel
