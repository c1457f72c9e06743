// fuzz-links: quorvel_tools
// The tool-server message decoder on arbitrary bytes: it must never crash or
// throw, and what it accepts must survive being encoded and decoded again.
#include "tools/JsonRpcCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using quorvel::JsonRpcCodec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const JsonRpcCodec::Decoded decoded = JsonRpcCodec::decode(input);
    if (decoded.messages.empty() && decoded.problems.isEmpty())
        std::abort();
    for (const auto& message : decoded.messages) {
        const QByteArray once = JsonRpcCodec::encode(message);
        const JsonRpcCodec::Decoded again = JsonRpcCodec::decode(once);
        if (again.messages.size() != 1 || !again.problems.isEmpty())
            std::abort();
        // Numbers JSON cannot write (an overflowing exponent) come back as
        // null once; from then on the form is stable.
        if (JsonRpcCodec::encode(again.messages.front()) != once)
            std::abort();
    }
    return 0;
}
