// fuzz-links: quorvel_client
// The transcription answer decoder on arbitrary bytes, strict and relaxed. An
// answer it accepts, written back, reads as the same answer.
#include "client/AudioTranscriptionResult.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const ParsingOptions options : {ParsingOptions{}, ParsingOptions{ParsingOptions::relaxed}}) {
        AudioTranscriptionResult result;
        try {
            result = AudioTranscriptionResult::decode(body, options);
        } catch (const DecodingError&) {
            continue;
        }
        Json written = {{"text", result.text.toStdString()}};
        if (result.logprobs)
            written["logprobs"] = *result.logprobs;
        const std::string text = written.dump();
        try {
            if (!(AudioTranscriptionResult::decode(QByteArrayView(text.data(), qsizetype(text.size())), {}) == result))
                std::abort();
        } catch (const DecodingError&) {
            std::abort();
        }
    }
    return 0;
}
