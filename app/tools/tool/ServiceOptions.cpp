#include "tool/ServiceOptions.h"

#include "tool/ToolCommand.h"

#include "config/AppConfig.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"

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

std::shared_ptr<JsonPreferenceStore> ServiceOptions::apply(const QTemporaryDir& scratch,
                                                           std::optional<double> timeoutSeconds) const
{
    auto store = std::make_shared<JsonPreferenceStore>(prefs ? *prefs : scratch.filePath("preferences.json"));
    Platform::installPreferences(store);
    AppConfig& config = AppConfig::shared();
    if (timeoutSeconds)
        config.setRequestTimeoutSeconds(*timeoutSeconds);
    if (host)
        config.setApiHost(*host);
    if (key)
        config.setApiKey(*key);
    else if (const auto stored = store->stringValue(AppConfig::kApiKeyKey); stored && !stored->isEmpty())
        config.setApiKey(*stored);
    return store;
}

}  // namespace quorvel::tool
