// quorvel-tool citations: turns citation markers into links to the sources.
#include "tool/ToolCommand.h"

#include "conversation/CitationProcessor.h"

namespace quorvel::tool {
namespace {

// Reads an object with a required "text" and an optional "sources". Without "sources" the text is
// processed against an empty source list.
int run(const QStringList& args)
{
    if (!args.isEmpty())
        return usageError("citations: takes no arguments; {\"text\",\"sources\"} comes on stdin");
    std::string parseError;
    const auto json = parseJsonInput(readStdin(), &parseError);
    if (!json)
        return failure("The input is not JSON: " + parseError);
    // Errors from requireObject, requireString and decodeList all arrive as DecodingError and
    // become a failure carrying their message.
    try {
        jsoncoding::requireObject(*json, "citations input");
        const QString text = jsoncoding::requireString(*json, "text");
        QList<WebSearchSource> sources;
        if (jsoncoding::has(*json, "sources"))
            sources = jsoncoding::decodeList<WebSearchSource>((*json)["sources"], "sources", decodeWebSearchSource);
        writeJson(Json{{"text", jsoncoding::toStd(CitationProcessor::processCitationMarkers(text, sources))}});
        return kSuccess;
    } catch (const DecodingError& e) {
        return failure(e.what());
    }
}

}  // namespace

QUORVEL_TOOL_COMMAND(citations, "citations", "citations  < {\"text\": ..., \"sources\": [{\"id\",\"title\",\"url\"}]}",
                     run);

}  // namespace quorvel::tool
