// fuzz-links: quorvel_models
// Every decoder of the stored conversation records on arbitrary JSON. A record
// that decodes, written out and read back, must be the same record, and
// writing that again must give the same text; what one writes, the decoder
// must always accept.
#include "models/Chat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

// Decoding fills missing or unreadable timestamps with this.
const QDateTime& now()
{
    static const QDateTime t = QDateTime::fromMSecsSinceEpoch(1735689600123LL, Qt::UTC);
    return t;
}

template <typename Decode> void roundTrip(const Json& input, Decode decode)
{
    using Record = decltype(decode(input));
    std::optional<Record> first;
    try {
        first = decode(input);
    } catch (const DecodingError&) {
        return;
    }
    const std::string written = Json(*first).dump();
    std::optional<Record> second;
    try {
        second = decode(Json::parse(written));
    } catch (const std::exception&) {
        std::abort();  // what the encoder writes is always readable
    }
    if (!(*first == *second))
        std::abort();
    // Equality of some records looks at their identity only; the text tells all.
    if (Json(*second).dump() != written)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto json = jsoncoding::tryParseExternal(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json)
        return 0;
    roundTrip(*json, [](const Json& j) { return decodeChat(j, now()); });
    roundTrip(*json, [](const Json& j) { return decodeMessage(j, now()); });
    roundTrip(*json, decodeContentChunk);
    roundTrip(*json, decodeContentChunkType);
    roundTrip(*json, decodeAttachment);
    roundTrip(*json, decodeAnnotation);
    roundTrip(*json, decodeURLCitation);
    roundTrip(*json, decodeWebSearchState);
    roundTrip(*json, decodeWebSearchSource);
    roundTrip(*json, decodeURLFetchState);
    roundTrip(*json, decodeModelType);
    return 0;
}
