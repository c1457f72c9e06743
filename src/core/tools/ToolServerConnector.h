#pragma once

#include "platform/Clock.h"
#include "tools/ToolServer.h"
#include "tools/ToolServerEntry.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace quorvel {

// Makes the client of one kept server: the transport its entry names, with
// the secret values it needs. The app and the command line both start
// servers through here, so that they start them alike.
class ToolServerConnector {
public:
    // The server's client (not started), or nullptr with the sentence saying
    // why not (a secret missing from the keyring).
    static std::unique_ptr<ToolServer> connect(const ToolServerEntry& entry, const QHash<QString, QString>& secrets,
                                               Clock& clock, QString* problem, QObject* parent = nullptr);
};

}  // namespace quorvel
