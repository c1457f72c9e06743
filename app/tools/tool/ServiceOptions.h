#pragma once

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
// [--prefs FILE] [--api-host HOST] [--key KEY].
struct ServiceOptions {
    std::optional<QString> prefs;
    std::optional<QString> host;
    std::optional<QString> key;

    // Takes the options out of args. When one lacks its value, returns the
    // usage message for command.
    std::optional<QString> take(QStringList& args, const QString& command);
    // Installs the preference store (without --prefs a throwaway file in
    // scratch, so the user's own is never touched) and points the app's
    // configuration at the host and key (without --key, the stored one),
    // with the request time-out when one is given.
    std::shared_ptr<JsonPreferenceStore> apply(const QTemporaryDir& scratch,
                                               std::optional<double> timeoutSeconds = std::nullopt) const;
};

}  // namespace quorvel::tool
