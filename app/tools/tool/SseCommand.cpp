// quorvel-tool sse: the event-stream parser on raw bytes.
#include "tool/ToolCommand.h"

#include "client/ServerSentEventsStreamParser.h"

namespace quorvel::tool {
namespace {

int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    bool missing = false;
    // Without --chunks, sizes stays empty and all of stdin reaches the parser as one piece. A
    // trailing "--chunks" with no value sets missing and becomes a usage error instead of being
    // ignored.
    const auto chunks = takeOption(args, "--chunks", &missing);
    std::vector<int> sizes;
    if (missing || (chunks && !parseChunkSizes(*chunks, sizes)))
        return usageError("sse: --chunks takes piece sizes such as 1,7,16384");
    if (!args.isEmpty())
        return usageError("sse: unexpected argument '" + args.first() + "'");

    ServerSentEventsStreamParser parser;
    parser.onEventDispatched = [](ServerSentEventsStreamParser::Event&& e) {
        nlohmann::ordered_json line;
        line["event"] = e.eventType.toStdString();
        // Data that is not UTF-8 is shown with replacement characters.
        line["data"] = e.data.toStdString();
        // Absent id and retry are written as JSON null, so every event line carries the same four
        // keys.
        line["id"] = e.id ? nlohmann::ordered_json(e.id->toStdString()) : nlohmann::ordered_json(nullptr);
        line["retry"] = e.retry ? nlohmann::ordered_json(*e.retry) : nlohmann::ordered_json(nullptr);
        writeJsonLine(line);
    };
    parser.onError = [](ServerSentEventsStreamParser::ParsingError&& e) {
        writeJsonLine({{"parseError", e.description().toStdString()}});
    };
    // For example, --chunks 1,7 cuts 20 bytes into pieces of 1,7,1,7,1,3. This splits events at
    // arbitrary byte boundaries between processData calls.
    for (const QByteArray& piece : cutIntoPieces(readStdin(), sizes))
        parser.processData(piece);
    // finish is called once, after every piece has gone through processData.
    parser.finish();
    return kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(sse, "sse", "sse [--chunks A,B,...] < BYTES", run);

}  // namespace quorvel::tool
