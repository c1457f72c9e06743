// quorvel-tool services: the configured services, on the app's preference
// file (or --prefs FILE) and keyring, the way the settings change them.
#include "tool/ToolCommand.h"

#include "config/AppConfig.h"
#include "config/ServiceListModel.h"
#include "config/ServiceSettings.h"
#include "conversation/ErrorWording.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"

namespace quorvel::tool {
namespace {

// Shared by the command registration and the usage error in run.
const char* const kServicesUsage = "services list|add --name N --url U [--protocol responses|chat-completions|auto] "
                                   "[--key-stdin]|remove NAME|test NAME [--prefs FILE]";
// The test waits five seconds longer than the model-list time-out, so the service's own time-out
// answer normally arrives before this wait gives up.
constexpr int kTestWaitMs = AppConfig::kModelListTimeoutMs + 5000;

// Keyring requests finish (or are given up on) within the keyring's limit.
void settleKeys(AppConfig& config)
{
    // Rechecks the pending count on each pendingRequestsChanged until it reaches zero, allowing
    // one second more than the keyring's own time-out.
    waitFor(
        &config.keys(), &ServiceKeys::pendingRequestsChanged, [&] { return config.keys().pendingRequests() == 0; },
        int(ServiceKeys::kKeyringTimeout.count()) + 1000);
}

// One line per service; where its key is kept, never the key.
Json serviceLine(const ServiceListModel& list, const Service& s)
{
    Json line = Json::object();
    line["id"] = s.id.toStdString();
    line["name"] = s.name.toStdString();
    line["url"] = s.url.toStdString();
    line["protocol"] = serviceProtocolName(s.protocol).toStdString();
    // keyStatus tells where the key is kept, so the key itself never reaches the output.
    line["key"] = list.keyStatus(s.id).toStdString();
    return line;
}

int list(AppConfig& config, ServiceSettings& settings)
{
    // One JSON line per configured service, in the configuration's order.
    for (const auto& s : config.services())
        writeJsonLine(serviceLine(*settings.services(), s));
    return kSuccess;
}

int add(AppConfig& config, ServiceSettings& settings, QStringList& args)
{
    bool missing = false;
    const auto name = takeOption(args, "--name", &missing);
    // name and url are required and protocol defaults to auto; an unknown protocol name or a
    // leftover argument is refused before anything is read or added.
    if (missing || !name)
        return usageError("services add: expected --name N --url U [--protocol P] [--key-stdin]");
    const auto url = takeOption(args, "--url", &missing);
    if (missing || !url)
        return usageError("services add: expected --url U");
    const auto protocol = takeOption(args, "--protocol", &missing);
    if (missing || (protocol && !serviceProtocolFromName(*protocol)))
        return usageError("services add: --protocol takes responses, chat-completions or auto");
    const bool keyFromStdin = takeFlag(args, "--key-stdin");
    if (!args.isEmpty())
        return usageError("services add: unexpected argument '" + args.first() + "'");
    QString key;
    if (keyFromStdin) {
        // The key is all of stdin, trimmed, so a trailing newline from echo or a file is dropped;
        // an empty key fails before the service is added.
        key = QString::fromUtf8(readStdin()).trimmed();
        if (key.isEmpty())
            return failure("No key came on standard input.");
    }
    // addService answers with a map: ok, and either error or the new id; the service is looked up
    // by that id once the keyring has settled, so its key status is current.
    const QVariantMap added =
        settings.addService(*name, *url, protocol.value_or(QStringLiteral("auto")), keyFromStdin, key);
    if (!added.value("ok").toBool())
        return failure(added.value("error").toString().toStdString());
    settleKeys(config);
    writeJsonLine(serviceLine(*settings.services(), *config.service(added.value("id").toString())));
    return kSuccess;
}

int remove(AppConfig& config, const QString& name)
{
    const Service* named = config.serviceNamed(name);
    if (!named)
        return failure(QStringLiteral("No service is named '%1'.").arg(name).toStdString());
    // Copied before removal, so its id and name can still be printed once the service is gone.
    const Service removed = *named;
    if (const auto problem = config.removeService(removed.id))
        return failure(problem->toStdString());
    settleKeys(config);
    writeJsonLine(Json{{"removed", removed.id.toStdString()}, {"name", removed.name.toStdString()}});
    return kSuccess;
}

int test(AppConfig& config, ServiceSettings& settings, const QString& name)
{
    const Service* named = config.serviceNamed(name);
    if (!named)
        return failure(QStringLiteral("No service is named '%1'.").arg(name).toStdString());
    const Service service = *named;
    bool done = false;
    bool ok = false;
    QString message;
    // Results for other services are ignored; only this service's id sets done, ok and the
    // message.
    QObject::connect(&settings, &ServiceSettings::connectionTested,
                     [&](const QString& id, bool succeeded, const QString& text) {
                         if (id != service.id)
                             return;
                         done = true;
                         ok = succeeded;
                         message = text;
                     });
    settings.testConnection(service.id);
    waitFor(
        &settings, &ServiceSettings::connectionTested, [&] { return done; }, kTestWaitMs);
    // If no result arrived within kTestWaitMs, the outcome is reported as a time-out.
    if (!done)
        return failure("Request timed out. Please try again.");
    if (!ok)
        return failure(message.toStdString());
    Json line = Json::object();
    line["name"] = service.name.toStdString();
    line["ok"] = true;
    // The model count is read from the configuration after the test, e.g. a service that listed 12
    // models prints "models": 12.
    line["models"] = config.modelsOf(service.id).size();
    line["message"] = message.toStdString();
    writeJsonLine(line);
    return kSuccess;
}

int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    bool missing = false;
    // --prefs is taken first, so it may stand anywhere on the command line, before or after the
    // action.
    const auto prefs = takeOption(args, "--prefs", &missing);
    if (missing)
        return usageError("services: --prefs needs a file");
    if (args.isEmpty())
        return usageError(QString("services: expected ") + kServicesUsage);
    const QString action = args.takeFirst();
    if (action != "list" && action != "add" && action != "remove" && action != "test")
        return usageError("services: unknown action '" + action + "'");
    // remove and test take exactly one service name; the arguments of add are checked inside add.
    if ((action == "remove" || action == "test") && args.size() != 1)
        return usageError("services " + action + ": expected one service name");
    if (action == "list" && !args.isEmpty())
        return usageError("services list: unexpected argument '" + args.first() + "'");

    // The app's own file and keyring: what is changed here, the app sees.
    Platform::installPreferences(
        std::make_shared<JsonPreferenceStore>(prefs ? *prefs : JsonPreferenceStore::defaultFilePath()));
    AppConfig& config = AppConfig::shared();
    ServiceSettings settings(config);
    // Errors from the settings reach the user in the same user-friendly wording the app uses.
    settings.setErrorWording(&ErrorWording::formatUserFriendlyError);
    // Where each key is kept is known once the keyring has answered; a key
    // still in the file moves into it now, as at the app's start.
    config.restoreKeys(false);
    // Waits for the keyring here, so list and add report key status only after the keyring has
    // answered.
    settleKeys(config);

    if (action == "list")
        return list(config, settings);
    if (action == "add")
        return add(config, settings, args);
    if (action == "remove")
        return remove(config, args.first());
    // After the earlier check, the only action left is test.
    return test(config, settings, args.first());
}

}  // namespace

QUORVEL_TOOL_COMMAND(services, "services", kServicesUsage, run);

}  // namespace quorvel::tool
