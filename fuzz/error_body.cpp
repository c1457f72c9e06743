// fuzz-links: quorvel_client
// The error-body decoder on arbitrary bytes.
#include "client/JSONResponseErrorDecoder.h"

#include <cstddef>
#include <cstdint>

using namespace quorvel;

// Called by libFuzzer once per input; it always returns 0, so only a crash or sanitizer report
// counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto decoded = JSONResponseErrorDecoder::decodeErrorResponse(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Only a body the decoder accepts is passed on, so describe is exercised on every accepted
    // result.
    if (decoded)
        (void)describe(*decoded);
    return 0;
}
