// quorvel-tool segment: cuts a message text into Markdown, LaTeX and table segments.
#include "tool/ToolCommand.h"

#include "content/ContentSegmenter.h"
#include "models/JsonCoding.h"

namespace quorvel::tool {

// Declared at namespace scope, outside the anonymous namespace, so this names a quorvel::tool
// function with external linkage.
Json tableToJson(const ParsedTable& table);

namespace {

// Every segment gets its id and kind name; markdown adds text, latex adds its source and
// isDisplay, and table adds the table as JSON.
Json segmentToJson(const ContentSegment& segment)
{
    Json j{{"id", segment.id.toStdString()}, {"kind", caseName(segment.kind.kind).toStdString()}};
    switch (segment.kind.kind) {
    case SegmentKind::Kind::markdown: j["text"] = segment.kind.text.toStdString(); break;
    case SegmentKind::Kind::latex:
        j["latex"] = segment.kind.text.toStdString();
        j["isDisplay"] = segment.kind.isDisplay;
        break;
    case SegmentKind::Kind::table: j["table"] = tableToJson(segment.kind.table); break;
    }
    return j;
}

int run(const QStringList& args)
{
    if (!args.isEmpty())
        return usageError("segment: takes no arguments; the text comes on stdin");
    // The whole of stdin is read as UTF-8, and the segments are written as one JSON array in the
    // order parseContent returns them.
    const QString text = QString::fromUtf8(readStdin());
    Json out = Json::array();
    for (const ContentSegment& segment : ContentSegmenter::parseContent(text))
        out.push_back(segmentToJson(segment));
    writeJson(out);
    return kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(segment, "segment", "segment  < text", run);

}  // namespace quorvel::tool
