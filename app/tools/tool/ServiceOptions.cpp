/*
 * Parses the service options off a command line into a ServiceOptions and then points the app's
 * shared configuration at the chosen service. take, takeProtocol and takeService each remove their
 * own options from args and return a usage message only when an option is malformed. takeService
 * checks its name against host, so take has to run before it. apply then picks and installs the
 * preference file, and sets service, protocol, key and time-out on AppConfig::shared().
 */
#include "tool/ServiceOptions.h"

#include "tool/ToolCommand.h"

#include "config/AppConfig.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"
#include "platform/UnavailableSecretStore.h"

#include <QTemporaryDir>

namespace quorvel::tool {

std::optional<QString> ServiceOptions::take(QStringList& args, const QString& command)
{
    bool missing = false;
    prefs = takeOption(args, "--prefs", &missing);
    if (missing)
        return command + ": --prefs needs a file";
    host = takeOption(args, "--api-host", &missing);
    if (missing)
        return command + ": --api-host needs a host";
    key = takeOption(args, "--key", &missing);
    if (missing)
        return command + ": --key needs a key";
    return std::nullopt;
}

std::optional<QString> ServiceOptions::takeProtocol(QStringList& args, const QString& command)
{
    bool missing = false;
    const auto name = takeOption(args, "--protocol", &missing);
    // No --protocol at all leaves protocol untouched and succeeds; --protocol without a value, or
    // with an unknown name, gets the usage message.
    if (!missing && !name)
        return std::nullopt;
    protocol = name ? serviceProtocolFromName(*name) : std::nullopt;
    if (!protocol)
        return command + ": --protocol takes responses, chat-completions or auto";
    return std::nullopt;
}

std::optional<QString> ServiceOptions::takeService(QStringList& args, const QString& command)
{
    bool missing = false;
    serviceName = takeOption(args, "--service", &missing);
    if (missing)
        return command + ": --service needs a service name";
    // host is the one set by take, so the conflict is only caught when take ran first.
    if (serviceName && host)
        return command + ": --service and --api-host name the service twice";
    return std::nullopt;
}

std::shared_ptr<JsonPreferenceStore> ServiceOptions::apply(const QTemporaryDir& scratch,
                                                           std::optional<double> timeoutSeconds, QString* error) const
{
    // --prefs wins; a named service uses the app's own default file; otherwise a throwaway file in
    // scratch keeps the user's file untouched.
    const QString path = prefs         ? *prefs
                         : serviceName ? JsonPreferenceStore::defaultFilePath()
                                       : scratch.filePath("preferences.json");
    auto store = std::make_shared<JsonPreferenceStore>(path);
    Platform::installPreferences(store);
    // Without a named service, secrets go to an UnavailableSecretStore, so the keyring is not
    // touched.
    if (!serviceName)
        Platform::installSecretStore(std::make_shared<UnavailableSecretStore>());
    AppConfig& config = AppConfig::shared();
    if (timeoutSeconds)
        config.setRequestTimeoutSeconds(*timeoutSeconds);
    if (serviceName) {
        const Service* named = config.serviceNamed(*serviceName);
        if (!named) {
            if (error)
                *error = QStringLiteral("no service is named '%1' (quorvel-tool services list)").arg(*serviceName);
            return nullptr;
        }
        // For this run: the user's current service stays theirs.
        config.setCurrentService(named->id, false);
    } else if (host) {
        config.setApiHost(*host);
    }
    if (protocol)
        config.setServiceProtocol(*protocol);
    // A key given here is the one fetched with.
    config.restoreKeys(!key);
    if (key) {
        config.setApiKey(*key);
    } else if (!serviceName && !config.serviceKey(config.currentServiceId())) {
        // No key anywhere: none is sent, and the model list is asked for
        // without one, as of a service that needs none.
        config.useWithoutKey();
        config.refreshModels();
    }
    // The caller holds the store; the result is null only when the named service does not exist.
    return store;
}

}  // namespace quorvel::tool
