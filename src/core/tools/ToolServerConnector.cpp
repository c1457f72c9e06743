/*
 * Turns a kept server's entry and its secret values into a ToolServer that is not yet started,
 * whose factory makes the transport the entry names. Every secret name is checked for a value
 * first. HTTP servers get each secret as a request header, and stdio servers get the whole secret
 * map as their environment.
 */
#include "tools/ToolServerConnector.h"

#include "tools/HttpToolTransport.h"
#include "tools/StdioToolTransport.h"

namespace quorvel {

std::unique_ptr<ToolServer> ToolServerConnector::connect(const ToolServerEntry& entry,
                                                         const QHash<QString, QString>& secrets, Clock& clock,
                                                         QString* problem, QObject* parent)
{
    // One missing value is enough to refuse, and the sentence names the first one missing in the
    // entry's order.
    for (const auto& name : entry.secretNames())
        if (!secrets.contains(name)) {
            *problem =
                QStringLiteral("The value of %1 for the tool server '%2' is not in the keyring.").arg(name, entry.name);
            return nullptr;
        }
    ToolServerSettings settings;
    settings.name = entry.name;
    settings.callTimeout = std::chrono::seconds(entry.callTimeoutSeconds);
    // Any transport other than stdio is treated as HTTP.
    if (entry.transport != ToolServerEntry::Transport::stdio) {
        HttpToolTransport::Options options;
        options.url = QUrl(entry.url);
        for (const auto& name : entry.secretNames())
            options.headers.append({name.toUtf8(), secrets.value(name).toUtf8()});
        // The factory copies the options but holds the clock by reference, so the clock must
        // outlive every transport the server makes.
        return std::make_unique<ToolServer>(
            settings, [options, &clock] { return std::make_unique<HttpToolTransport>(options, clock); }, clock, parent);
    }
    StdioToolTransport::Options options;
    options.command = entry.command;
    options.arguments = entry.arguments;
    options.environment = secrets;
    options.workingFolder = entry.workingFolder;
    return std::make_unique<ToolServer>(
        settings, [options, &clock] { return std::make_unique<StdioToolTransport>(options, clock); }, clock, parent);
}

}  // namespace quorvel
