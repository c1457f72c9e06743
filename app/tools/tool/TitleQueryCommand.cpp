// quorvel-tool title-query: the request body of a conversation's title request.
#include "tool/ToolCommand.h"

#include "conversation/TitleRequestBuilder.h"

namespace quorvel::tool {
namespace {

int run(const QStringList& args)
{
    if (!args.isEmpty())
        return usageError(
            "title-query: takes no arguments; {\"messages\",\"titleModelId\",\"hasClient\"} comes on stdin");
    std::string parseError;
    const auto json = parseJsonInput(readStdin(), &parseError);
    if (!json)
        return failure("The input is not JSON: " + parseError);
    // DecodingError and nlohmann exceptions, such as a wrong type met by at, both become {"error":
    // ...} output with kFailure.
    try {
        using namespace jsoncoding;
        requireObject(*json, "title-query input");
        // Only messages is required. titleModelId may be absent or null, and an absent hasClient
        // counts as true.
        if (!has(*json, "messages"))
            throw DecodingError("key 'messages' not found");
        const QList<Message> messages =
            decodeList<Message>(json->at("messages"), "messages", [](const Json& j) { return decodeMessage(j); });
        const auto titleModelId = optionalString(*json, "titleModelId");
        const bool hasClient = optionalBool(*json, "hasClient").value_or(true);
        const auto query = TitleRequestBuilder::buildQuery(messages, titleModelId, hasClient);
        // When buildQuery returns nothing, the literal null goes to stdout through writeStdout,
        // which adds no newline, unlike writeJson.
        if (query)
            writeStdout(query->encoded());
        else
            writeStdout("null");
        return kSuccess;
    } catch (const DecodingError& e) {
        return failure(e.what());
    } catch (const nlohmann::json::exception& e) {
        return failure(e.what());
    }
}

}  // namespace

QUORVEL_TOOL_COMMAND(titleQuery, "title-query",
                     "title-query  < {\"messages\",\"titleModelId\": id-or-null,\"hasClient\": bool}", run);

}  // namespace quorvel::tool
