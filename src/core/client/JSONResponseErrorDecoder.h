#pragma once

#include "client/ClientError.h"
#include "models/JsonCoding.h"

#include <QByteArrayView>

#include <optional>

namespace quorvel {

// Recognises a service error body in the OpenAI shape or the Gemini shape.
// Only the whole byte sequence counts: an error object inside a larger text
// is not an error body.
class JSONResponseErrorDecoder {
public:
    static std::optional<ErrorResponse> decodeErrorResponse(QByteArrayView data);

    // The single shapes, for callers that hold parsed JSON already.
    static std::optional<APIErrorResponse> decodeAPIErrorResponse(const Json& json);
    static std::optional<GeminiAPIErrorResponse> decodeGeminiAPIErrorResponse(const Json& element);
};

}  // namespace quorvel
