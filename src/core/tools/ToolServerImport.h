#pragma once

#include "tools/ToolServerEntry.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {

// Reads the `mcpServers` file many programs list their tool servers in:
// {"mcpServers": {"NAME": {"command", "args", "env", "cwd"} | {"url", "headers", "type"}}}.
// `${VAR}` in any value is replaced from the environment now, so the file's
// references do not follow the user later. What arrives is disabled and
// unconfirmed: the user has not seen these command lines yet.
class ToolServerImport {
public:
    using Secrets = QList<QPair<QString, QString>>;
    struct Server {
        // No id yet; secretNames() empty: the secrets below become them.
        ToolServerEntry entry;
        Secrets secrets;
    };
    struct Outcome {
        QList<Server> servers;
        // One sentence per server left out or value changed by the import.
        QStringList problems;
        // How many servers of the file were left out.
        int leftOut = 0;
    };
    // The value of an environment variable, nothing when it is not set.
    using Environment = std::function<std::optional<QString>(const QString& name)>;

    static Outcome read(const QByteArray& bytes, const Environment& environment);
    // The process's own environment.
    static std::optional<QString> processEnvironment(const QString& name);
};

}  // namespace quorvel
