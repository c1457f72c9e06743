// quorvel-tool color: the colour a hexadecimal text stands for.
#include "tool/ToolCommand.h"

#include "content/HexColor.h"

namespace quorvel::tool {
namespace {

int run(const QStringList& args)
{
    if (args.size() != 1)
        return usageError("color: expected one TEXT");
    const QColor c = HexColor::fromHex(args.first());
    writeJson({{"r", c.red()}, {"g", c.green()}, {"b", c.blue()}, {"a", c.alpha()}});
    return kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(color, "color", "color TEXT", run);

}  // namespace quorvel::tool
