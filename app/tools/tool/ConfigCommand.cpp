// quorvel-tool config: the configuration and settings objects on a given
// preference file, after the start-up key step and its model fetch.
#include "tool/ToolCommand.h"

#include "RootController.h"
#include "config/AppConfig.h"
#include "config/SettingsManager.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"

#include <QCoreApplication>

namespace quorvel::tool {
namespace {

// Copies every key that still has a value; keys whose value is empty are skipped. QString values
// are converted to std::string, and every other alternative of the variant is handed to Json as it
// is.
Json preferencesJson(const PreferenceStore& store)
{
    Json out = Json::object();
    for (const QString& key : store.keys()) {
        const auto value = store.value(key);
        if (!value)
            continue;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>)
                    out[key.toStdString()] = v.toStdString();
                else
                    out[key.toStdString()] = v;
            },
            *value);
    }
    return out;
}

int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    bool missing = false;
    const auto prefs = takeOption(args, "--prefs", &missing);
    // --prefs is required: leaving it out or giving it no value are both usage errors.
    if (missing || !prefs)
        return usageError("config: expected --prefs FILE [--api-host HOST]");
    const auto host = takeOption(args, "--api-host", &missing);
    if (missing)
        return usageError("config: --api-host needs a host");
    if (!args.isEmpty())
        return usageError("config: unexpected argument '" + args.first() + "'");

    // The store is installed before AppConfig, SettingsManager and the startup run are reached, so
    // that anything asking Platform for preferences from then on gets FILE.
    auto store = std::make_shared<JsonPreferenceStore>(*prefs);
    Platform::installPreferences(store);
    AppConfig& config = AppConfig::shared();
    if (host)
        config.setApiHost(*host);
    SettingsManager& settings = SettingsManager::shared();
    RootController root;
    root.runStartup();

    // Waits up to 20 s for the model fetches started by startup to finish. If the time runs out,
    // the models listed are whatever had arrived by then.
    waitFor(
        &config, &AppConfig::fetchesInFlightChanged, [&] { return config.fetchesInFlight() == 0; }, 20000);

    Json models = Json::array();
    for (const auto& m : config.availableModels())
        models.push_back(m);
    const auto title = config.titleModel();
    Json out = Json::object();
    out["availableModels"] = std::move(models);
    // A missing current model or title model is written as JSON null rather than an empty id.
    out["currentModel"] = config.currentModel() ? Json(config.currentModel()->id.toStdString()) : Json(nullptr);
    out["titleModel"] = title ? Json(title->id.toStdString()) : Json(nullptr);
    out["settings"] = {
        {"hapticFeedbackEnabled", settings.hapticFeedbackEnabled()},
        {"selectedLanguage", settings.selectedLanguage().toStdString()},
        {"maxMessages", settings.maxMessages()},
        {"webSearchEnabled", settings.webSearchEnabled()},
        {"isUsingCustomPrompt", settings.isUsingCustomPrompt()},
        {"customSystemPrompt", settings.customSystemPrompt().toStdString()},
    };
    // Read back from the same store after startup and the fetch, so the output shows the file's
    // contents as they stand at that moment.
    out["prefs"] = preferencesJson(*store);
    writeJson(out);
    return kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(config, "config", "config --prefs FILE [--api-host HOST]", run);

}  // namespace quorvel::tool
