// fuzz-links: quorvel_client
// The Responses event interpreter on arbitrary bodies cut at arbitrary
// places, and on arbitrary event data under every recognised type.
//
// Input: a byte giving the piece size, a byte choosing the event type, then
// the body (or event data). Wherever the shortcut for frequent events reads
// an event, the full decoder must read the same one: a difference aborts.
#include "client/ModelResponseEventsStreamInterpreter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    ModelResponseEventsStreamInterpreter interpreter;
    std::size_t events = 0;
    interpreter.onEventDispatched = [&events](ResponseStreamEvent&& e) {
        (void)e.caseName();
        (void)e.reasoningDeltaText();
        ++events;
    };
    interpreter.onError = [](ClientError&& e) { (void)e.description(); };
    interpreter.onEventSkipped = [](const QString&) {};
    const qsizetype piece = 1 + data[0];
    for (qsizetype at = 0; at < input.size(); at += piece)
        interpreter.processData(QByteArrayView(input.constData() + at, std::min(piece, input.size() - at)));
    interpreter.finish();

    // The same bytes as the data of an event of a recognised type.
    static const char* types[] = {"response.output_text.delta",
                                  "response.output_item.added",
                                  "response.created",
                                  "error",
                                  "response.output_text.annotation.added",
                                  "response.reasoning.delta",
                                  "response.web_search_call.completed",
                                  "message"};
    QStringList typeNames{QString::fromLatin1(types[data[1] % (sizeof types / sizeof *types)])};
    // And under the type the data names itself, as recorded events do.
    const auto json = jsoncoding::tryParseExternal(std::string_view(input.constData(), std::size_t(input.size())));
    if (json && json->is_object() && json->contains("type") && (*json)["type"].is_string())
        typeNames << QString::fromStdString((*json)["type"].get<std::string>());
    for (const QString& type : typeNames) {
        const auto quick = ModelResponseEventsStreamInterpreter::decodeFrequentEvent(type, input);
        try {
            QString skipped;
            const auto thorough = ModelResponseEventsStreamInterpreter::decodeEventThoroughly(type, input, &skipped);
            if (quick && (!thorough || !(*thorough == *quick)))
                std::abort();
        } catch (const DecodingError&) {
            if (quick)
                std::abort();
        } catch (const Json::exception&) {
            if (quick)
                std::abort();
        }
    }
    return 0;
}
