#pragma once

#include "client/ParsingOptions.h"
#include "models/JsonCoding.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorvel {

// The JSON answer of a transcription; the app reads "text" only.
struct AudioTranscriptionResult {
    QString text;
    std::optional<Json> logprobs;

    // Throws DecodingError when the bytes are not this answer.
    static AudioTranscriptionResult decode(QByteArrayView body, ParsingOptions options);
    bool operator==(const AudioTranscriptionResult&) const = default;
};

}  // namespace quorvel
