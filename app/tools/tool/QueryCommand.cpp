// quorvel-tool query: the request body the client sends for a conversation.
#include "tool/ToolCommand.h"

#include "conversation/ChatQueryBuilder.h"

#include <limits>

namespace quorvel::tool {
namespace {

// The messages key is required, and each element is decoded with decodeMessage; a missing key
// throws DecodingError, which run turns into a failure.
QList<Message> messagesFrom(const Json& json)
{
    if (!jsoncoding::has(json, "messages"))
        throw DecodingError("key 'messages' not found");
    return jsoncoding::decodeList<Message>(json.at("messages"), "messages",
                                           [](const Json& j) { return decodeMessage(j); });
}

int run(const QStringList& args)
{
    if (!args.isEmpty())
        return usageError("query: takes no arguments; the conversation comes as JSON on stdin");
    std::string parseError;
    const auto json = parseJsonInput(readStdin(), &parseError);
    if (!json)
        return failure("The input is not JSON: " + parseError);
    try {
        using namespace jsoncoding;
        requireObject(*json, "query input");
        ChatQueryBuilder::Arguments a;
        a.modelId = requireString(*json, "modelId");
        a.systemPrompt = optionalString(*json, "systemPrompt").value_or(QString());
        a.rules = optionalString(*json, "rules").value_or(QString());
        a.conversationMessages = messagesFrom(*json);
        // Read with optionalInt but required all the same; negatives are rejected, and values
        // above int's range are clamped, e.g. 5000000000 becomes 2147483647.
        const auto maxMessagesValue = optionalInt(*json, "maxMessages");
        if (!maxMessagesValue)
            throw DecodingError("key 'maxMessages' not found");
        const qint64 maxMessages = *maxMessagesValue;
        if (maxMessages < 0)
            throw DecodingError("key 'maxMessages': expected 0 or more");
        a.maxMessages = int(std::min<qint64>(maxMessages, std::numeric_limits<int>::max()));
        // Each of the three flags defaults to false when absent.
        a.stream = optionalBool(*json, "stream").value_or(false);
        a.webSearchEnabled = optionalBool(*json, "webSearchEnabled").value_or(false);
        a.isMultimodal = optionalBool(*json, "isMultimodal").value_or(false);
        writeStdout(ChatQueryBuilder::buildQuery(a).encoded());
        return kSuccess;
    } catch (const DecodingError& e) {
        return failure(e.what());
    } catch (const nlohmann::json::exception& e) {
        return failure(e.what());
    }
}

}  // namespace

QUORVEL_TOOL_COMMAND(query, "query",
                     "query  < {\"modelId\",\"systemPrompt\",\"rules\",\"messages\",\"maxMessages\",\"stream\","
                     "\"webSearchEnabled\",\"isMultimodal\"}",
                     run);

}  // namespace quorvel::tool
