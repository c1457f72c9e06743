/*
 * Turns a server state into its one-line label, with a singular or plural tool count, and uses the
 * stored sentence as it is for failed and needsSignIn.
 */
#include "tools/ToolServerState.h"

namespace quorvel {

QString ToolServerState::description() const
{
    switch (kind) {
    case Kind::off: return QStringLiteral("Off");
    case Kind::starting: return QStringLiteral("Starting");
    case Kind::ready:
        return toolCount == 1 ? QStringLiteral("Ready (1 tool)") : QStringLiteral("Ready (%1 tools)").arg(toolCount);
    case Kind::failed:
    case Kind::needsSignIn: return sentence;
    case Kind::stopped: return QStringLiteral("Stopped (exit code %1)").arg(exitCode);
    }
    return {};
}

}  // namespace quorvel
