// fuzz-links: quorvel_client
// The event-stream parser on arbitrary bytes cut at arbitrary places: it
// must never crash, and the cuts must not change what it dispatches.
#include "client/ServerSentEventsStreamParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using quorvel::ServerSentEventsStreamParser;

namespace {
struct Result {
    std::vector<ServerSentEventsStreamParser::Event> events;
    std::vector<ServerSentEventsStreamParser::ParsingError> errors;
};

Result run(const QByteArray& input, const std::vector<qsizetype>& cuts)
{
    Result r;
    ServerSentEventsStreamParser parser;
    parser.onEventDispatched = [&r](ServerSentEventsStreamParser::Event&& e) {
        (void)e.decodedData();
        r.events.push_back(std::move(e));
    };
    parser.onError = [&r](ServerSentEventsStreamParser::ParsingError&& e) {
        (void)e.description();
        r.errors.push_back(std::move(e));
    };
    qsizetype at = 0;
    for (const qsizetype cut : cuts) {
        parser.processData(QByteArrayView(input.constData() + at, cut - at));
        at = cut;
    }
    parser.processData(QByteArrayView(input.constData() + at, input.size() - at));
    parser.finish();
    return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte seeds the cut positions; the rest is the stream.
    unsigned seed = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    std::vector<qsizetype> cuts;
    qsizetype at = 0;
    while (input.size() > 0) {
        seed = seed * 1103515245u + 12345u;
        at += 1 + qsizetype((seed >> 16) % 9);
        if (at >= input.size())
            break;
        cuts.push_back(at);
    }
    const Result whole = run(input, {});
    const Result cut = run(input, cuts);
    // A byte order mark counts only when the first piece holds all of it.
    const bool bomSensitive = input.startsWith("\xEF") && (cuts.empty() ? false : cuts.front() < 3);
    if (!bomSensitive && (whole.events != cut.events || whole.errors != cut.errors))
        std::abort();
    return 0;
}
