// quorvel-tool chunk: feeds text pieces to the streaming Markdown chunker and
// shows the chunk list after every step.
#include "tool/ToolCommand.h"

#include "streaming/StreamingMarkdownChunker.h"

namespace quorvel::tool {
namespace {

// Each array element is one step: a string goes to appendToken and its return value is recorded,
// while {"finalize":true} calls finalize and records null. After every step the whole chunk list
// is recorded. For example, ["# A", {"finalize":true}] gives two entries in "steps".
int run(const QStringList& args)
{
    if (!args.isEmpty())
        return usageError("chunk: takes no arguments; the steps come as a JSON array on stdin");
    std::string parseError;
    const auto json = parseJsonInput(readStdin(), &parseError);
    if (!json)
        return failure("The input is not JSON: " + parseError);
    if (!json->is_array())
        return failure("The input must be a JSON array of text pieces and {\"finalize\":true}");

    StreamingMarkdownChunker chunker;
    Json steps = Json::array();
    // Output is written only after the loop, so the first bad element ends the run with a failure
    // and prints no partial steps.
    for (std::size_t i = 0; i < json->size(); ++i) {
        const Json& element = (*json)[i];
        Json returned;
        if (element.is_string()) {
            returned = chunker.appendToken(jsoncoding::toQString(element.get<std::string>()));
        } else if (element.is_object() && element.size() == 1 && element.contains("finalize") &&
                   element["finalize"] == true) {
            chunker.finalize();
        } else {
            return failure("element " + std::to_string(i) + ": expected a text piece or {\"finalize\":true}");
        }
        Json chunks = Json::array();
        for (const ContentChunk& chunk : chunker.getAllChunks())
            chunks.push_back(chunk);
        steps.push_back(Json{{"returned", std::move(returned)}, {"chunks", std::move(chunks)}});
    }
    writeJson(Json{{"steps", std::move(steps)}});
    return kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(chunk, "chunk", "chunk  < JSON array of text pieces and {\"finalize\":true}", run);

}  // namespace quorvel::tool
