/*
 * Maps each ServiceProtocol to the name that preference files and command lines use, and maps a
 * name back by trying each enumerator's name in turn.
 */
#include "client/ServiceProtocol.h"

namespace quorvel {

QString serviceProtocolName(ServiceProtocol protocol)
{
    switch (protocol) {
    case ServiceProtocol::responses: return QStringLiteral("responses");
    case ServiceProtocol::chatCompletions: return QStringLiteral("chat-completions");
    case ServiceProtocol::automatic: return QStringLiteral("auto");
    }
    // Reached only for a value outside the three enumerators.
    return QStringLiteral("responses");
}

std::optional<ServiceProtocol> serviceProtocolFromName(QStringView name)
{
    for (const auto protocol :
         {ServiceProtocol::responses, ServiceProtocol::chatCompletions, ServiceProtocol::automatic})
        if (name == serviceProtocolName(protocol))
            return protocol;
    return std::nullopt;
}

}  // namespace quorvel
