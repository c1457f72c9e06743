// quorvel-tool strip-citations: rewrites citation links into short source links.
#include "tool/ToolCommand.h"

#include "content/CitationLinks.h"

namespace quorvel::tool {
namespace {

int run(const QStringList& args)
{
    if (!args.isEmpty())
        return usageError("strip-citations: takes no arguments; the text comes on stdin");
    writeStdout(CitationLinks::stripCitations(QString::fromUtf8(readStdin())).toUtf8());
    return kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(stripCitations, "strip-citations", "strip-citations  < text", run);

}  // namespace quorvel::tool
