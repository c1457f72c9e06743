/*
 * Decodes the transcription answer: the bytes must parse as a JSON object. "text" is read through
 * parsing::decodeMember with the given options and an empty fallback, and "logprobs" is kept as
 * raw JSON when present and not null, but must then be a list.
 */
#include "client/AudioTranscriptionResult.h"

#include "models/JsonCoding.h"

namespace quorvel {

AudioTranscriptionResult AudioTranscriptionResult::decode(QByteArrayView body, ParsingOptions options)
{
    Json json;
    try {
        json = jsoncoding::parseExternal(std::string_view(body.data(), std::size_t(body.size())));
    } catch (const DecodingError& e) {
        // Rethrown so every parse failure carries the same leading message.
        throw DecodingError(std::string("The answer is not valid JSON: ") + e.what());
    }
    if (!json.is_object())
        throw DecodingError(std::string("The answer is not a transcription: expected an object, found ") +
                            jsoncoding::typeName(json));
    AudioTranscriptionResult result;
    result.text = parsing::decodeMember<QString>(json, "text", options, QString(), [](const Json& j) {
        if (!j.is_string())
            throw DecodingError(std::string("key 'text': expected a string, found ") + jsoncoding::typeName(j));
        return QString::fromStdString(j.get<std::string>());
    });
    const auto logprobs = json.find("logprobs");
    // A null logprobs counts as absent and leaves result.logprobs empty.
    if (logprobs != json.end() && !logprobs->is_null()) {
        if (!logprobs->is_array())
            throw DecodingError(std::string("key 'logprobs': expected a list, found ") +
                                jsoncoding::typeName(*logprobs));
        result.logprobs = *logprobs;
    }
    return result;
}

}  // namespace quorvel
