#pragma once

#include "client/ServiceProtocol.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTemporaryDir;

namespace quorvel {
class JsonPreferenceStore;
}

namespace quorvel::tool {

// The options of the commands that talk to a service:
// [--prefs FILE] [--api-host HOST] [--key KEY], and for those that ask for
// answers [--protocol responses|chat-completions|auto] and
// [--service NAME].
struct ServiceOptions {
    std::optional<QString> prefs;
    std::optional<QString> host;
    std::optional<QString> key;
    std::optional<ServiceProtocol> protocol;
    std::optional<QString> serviceName;

    // Takes the options out of args. When one lacks its value, returns the
    // usage message for command.
    std::optional<QString> take(QStringList& args, const QString& command);
    // The same for --protocol.
    std::optional<QString> takeProtocol(QStringList& args, const QString& command);
    // The same for --service, which goes with neither --api-host.
    std::optional<QString> takeService(QStringList& args, const QString& command);
    // Installs the preference store and points the app's configuration at
    // the service, its key (without --key, the stored one, and without
    // either none is sent) and the protocol, with the request time-out when
    // one is given. A named service is one of the app's own, from its
    // preference file (or --prefs) and keyring; otherwise a throwaway file
    // in scratch (or --prefs) and no keyring, so the user's own stay
    // untouched. Without a result, error says why.
    std::shared_ptr<JsonPreferenceStore> apply(const QTemporaryDir& scratch,
                                               std::optional<double> timeoutSeconds = std::nullopt,
                                               QString* error = nullptr) const;
};

}  // namespace quorvel::tool
