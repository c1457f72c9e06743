// quorvel-tool mcp: the tool servers kept in the preferences (or --prefs
// FILE), their secrets in the keyring as the app keeps them; `tools` and
// `call` start one through the app's own client. `conformance URL` is the
// client the protocol's conformance suite runs against its scenarios.
#include "tool/ToolCommand.h"

#include "config/ServiceKeys.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"
#include "tools/ToolServer.h"
#include "tools/ToolServerConnector.h"
#include "tools/ToolServerImport.h"
#include "tools/ToolServerList.h"

#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>

#include <map>

namespace quorvel::tool {
namespace {

using Json = nlohmann::ordered_json;

const char* const kMcpUsage =
    "mcp [--prefs FILE] list | add --name N (--command C [--arg A]... [--cwd D] | --url U) [--secrets-stdin] "
    "[--enable] | remove NAME | import FILE | tools NAME | call NAME TOOL [JSON] | conformance URL";

// Progress may stretch a call up to this; the client's own time-outs end it
// before, so this only guards against a wait that would otherwise be endless.
constexpr int kCallCapMs = 10 * 60 * 1000 + 10000;

// The command's failures go to standard error, so that stdout holds only
// results a script reads line by line.
int fail(const QString& sentence)
{
    const std::string line = Json{{"error", sentence.toStdString()}}.dump() + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return kFailure;
}

struct Arguments {
    QString action;
    std::map<QString, QString> options;
    QStringList commandArguments;
    bool secretsFromStdin = false;
    bool enable = false;
    QStringList positional;
};

// Read in order, so that a server's own argument (`--arg --prefs`) is never
// taken for one of ours.
std::optional<Arguments> parse(const QStringList& args, QString* problem)
{
    static const QStringList valued = {"--prefs", "--name", "--command", "--cwd", "--url"};
    Arguments out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (valued.contains(a) || a == QLatin1String("--arg")) {
            if (i + 1 >= args.size()) {
                *problem = "mcp: " + a + " needs a value";
                return std::nullopt;
            }
            const QString value = args[++i];
            if (a == QLatin1String("--arg"))
                out.commandArguments << value;
            else if (!out.options.emplace(a, value).second) {
                *problem = "mcp: " + a + " is given twice";
                return std::nullopt;
            }
        } else if (a == QLatin1String("--secrets-stdin")) {
            out.secretsFromStdin = true;
        } else if (a == QLatin1String("--enable")) {
            out.enable = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            *problem = "mcp: unknown option '" + a + "'";
            return std::nullopt;
        } else if (out.action.isEmpty()) {
            out.action = a;
        } else {
            out.positional << a;
        }
    }
    return out;
}

QString option(const Arguments& a, const char* name)
{
    const auto it = a.options.find(QString::fromLatin1(name));
    return it == a.options.end() ? QString() : it->second;
}

bool has(const Arguments& a, const char* name)
{
    return a.options.count(QString::fromLatin1(name)) > 0;
}

// Keyring requests finish (or are given up on) within the keyring's limit.
void settle(ServiceKeys& keys)
{
    waitFor(
        &keys, &ServiceKeys::pendingRequestsChanged, [&] { return keys.pendingRequests() == 0; },
        int(ServiceKeys::kKeyringTimeout.count()) + 1000);
}

// Never the secrets' values: their names only.
Json serverLine(const ToolServerEntry& s)
{
    Json line = Json::object();
    line["id"] = s.id.toStdString();
    line["name"] = s.name.toStdString();
    line["transport"] = ToolServerEntry::transportName(s.transport).toStdString();
    if (s.transport == ToolServerEntry::Transport::stdio) {
        line["command"] = s.command.toStdString();
        Json arguments = Json::array();
        for (const auto& a : s.arguments)
            arguments.push_back(a.toStdString());
        line["arguments"] = arguments;
        line["workingFolder"] = s.workingFolder.toStdString();
    } else {
        line["url"] = s.url.toStdString();
    }
    Json names = Json::array();
    for (const auto& n : s.secretNames())
        names.push_back(n.toStdString());
    line[s.transport == ToolServerEntry::Transport::stdio ? "environment" : "headers"] = names;
    line["enabled"] = s.enabled;
    line["confirmed"] = s.confirmed;
    // Nothing runs between commands of this tool.
    line["state"] = "off";
    return line;
}

int add(ToolServerList& list, ServiceKeys& keys, const Arguments& a)
{
    const bool stdio = has(a, "--command");
    if (!has(a, "--name") || stdio == has(a, "--url"))
        return usageError("mcp add: expected --name N and either --command C or --url U");
    if (!stdio && (!a.commandArguments.isEmpty() || has(a, "--cwd")))
        return usageError("mcp add: --arg and --cwd go with --command");
    if (!a.positional.isEmpty())
        return usageError("mcp add: unexpected argument '" + a.positional.first() + "'");

    ToolServerImport::Secrets secrets;
    if (a.secretsFromStdin) {
        int number = 0;
        for (const QByteArray& raw : readStdin().split('\n')) {
            ++number;
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty())
                continue;
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            // The line itself may hold a secret: it is not repeated.
            if (equals <= 0)
                return fail(QStringLiteral("Line %1 of standard input is not NAME=VALUE.").arg(number));
            secrets.append({line.left(equals).trimmed(), line.mid(equals + 1)});
        }
        if (secrets.isEmpty())
            return fail(QStringLiteral("No secrets came on standard input."));
    }

    ToolServerEntry entry;
    entry.name = option(a, "--name");
    if (stdio) {
        entry.transport = ToolServerEntry::Transport::stdio;
        entry.command = option(a, "--command");
        entry.arguments = a.commandArguments;
        entry.workingFolder = option(a, "--cwd");
    } else {
        entry.transport = ToolServerEntry::Transport::http;
        entry.url = option(a, "--url");
    }
    // The user typed the command line: that is the agreement to run it.
    entry.enabled = entry.confirmed = a.enable;
    const auto added = list.add(entry, secrets);
    if (!added.error.isEmpty())
        return fail(added.error);
    settle(keys);
    writeJsonLine(serverLine(*list.server(added.id)));
    return kSuccess;
}

int remove(ToolServerList& list, ServiceKeys& keys, const QString& name)
{
    const ToolServerEntry* named = list.serverNamed(name);
    if (!named)
        return fail(QStringLiteral("No tool server is named '%1'.").arg(name));
    const QString id = named->id;
    list.remove(id);
    settle(keys);
    writeJsonLine(Json{{"removed", id.toStdString()}, {"name", name.toStdString()}});
    return kSuccess;
}

int import(ToolServerList& list, ServiceKeys& keys, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const auto outcome = ToolServerImport::read(file.readAll(), &ToolServerImport::processEnvironment);
    // Nothing in it could be read as servers at all: the file is the failure.
    if (outcome.servers.isEmpty() && outcome.leftOut == 0 && !outcome.problems.isEmpty())
        return fail(outcome.problems.first());
    const auto imported = list.import(outcome);
    settle(keys);
    Json names = Json::array();
    for (const auto& n : imported.names)
        names.push_back(n.toStdString());
    Json problems = Json::array();
    for (const auto& p : imported.problems)
        problems.push_back(p.toStdString());
    writeJson(Json{{"imported", names}, {"problems", problems}});
    // Problems that left a server out fail the import; a warning alone does not.
    return imported.names.size() == outcome.servers.size() && outcome.leftOut == 0 ? kSuccess : kFailure;
}

// Starts the server and waits until it is ready; its failure sentence otherwise.
QString start(ToolServer& server)
{
    server.start();
    const auto settled = [&] {
        const auto kind = server.state().kind;
        return kind != ToolServerState::Kind::off && kind != ToolServerState::Kind::starting;
    };
    // The client's initialize time-out ends a silent server before this.
    if (!waitFor(&server, &ToolServer::stateChanged, settled, 40000))
        return QStringLiteral("The tool server did not start.");
    if (server.state().kind == ToolServerState::Kind::ready)
        return {};
    return server.state().description();
}

// A server at an address is told that its session ends (DELETE), within
// the transport's short wait; a process we started goes with us anyway.
void end(ToolServer& server, const ToolServerEntry& entry)
{
    if (entry.transport != ToolServerEntry::Transport::http)
        return;
    server.stop();
    waitFor(
        &server, &ToolServer::ended, [&server] { return !server.isEnding(); }, 5000);
}

std::unique_ptr<ToolServer> makeServer(ToolServerList& list, ServiceKeys& keys, const ToolServerEntry& entry,
                                       QString* problem)
{
    list.loadSecrets(entry.id);
    settle(keys);
    return ToolServerConnector::connect(entry, list.secrets(entry.id), Platform::clock(), problem);
}

int tools(ToolServerList& list, ServiceKeys& keys, const ToolServerEntry& entry)
{
    QString problem;
    const auto server = makeServer(list, keys, entry, &problem);
    if (!server)
        return fail(problem);
    if (const QString why = start(*server); !why.isEmpty())
        return fail(why);
    for (const auto& t : server->tools())
        writeJsonLine(Json{{"name", t.name.toStdString()},
                           {"description", t.description.toStdString()},
                           {"inputSchema", t.inputSchema}});
    end(*server, entry);
    return kSuccess;
}

// Waits for one call's outcome; nothing when even the cap passed.
std::optional<ToolServer::CallOutcome> callAndWait(ToolServer& server, const QString& tool,
                                                   const nlohmann::json& arguments)
{
    std::optional<ToolServer::CallOutcome> outcome;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    server.callTool(tool, arguments, [&](const ToolServer::CallOutcome& o) {
        outcome = o;
        loop.quit();
    });
    limit.start(kCallCapMs);
    if (!outcome)
        loop.exec();
    return outcome;
}

int call(ToolServerList& list, ServiceKeys& keys, const ToolServerEntry& entry, const QString& tool,
         const QString& argumentsText)
{
    nlohmann::json arguments = nlohmann::json::object();
    if (!argumentsText.isEmpty()) {
        arguments = nlohmann::json::parse(argumentsText.toStdString(), nullptr, false);
        if (arguments.is_discarded() || !arguments.is_object())
            return usageError("mcp call: the arguments must be one JSON object");
    }
    QString problem;
    const auto server = makeServer(list, keys, entry, &problem);
    if (!server)
        return fail(problem);
    // No one is there to fill in a form.
    QObject::connect(server.get(), &ToolServer::elicitationsChanged, server.get(), [&server] {
        for (const auto& e : server->elicitations())
            server->answerElicitation(e.key, ToolServer::ElicitationAction::decline);
    });
    if (const QString why = start(*server); !why.isEmpty())
        return fail(why);

    const auto outcome = callAndWait(*server, tool, arguments);
    end(*server, entry);
    if (!outcome)
        return fail(QStringLiteral("The tool server did not answer."));
    if (!outcome->result)
        return fail(outcome->failure);
    writeJsonLine(Json(outcome->result->toJson()));
    return outcome->result->isError ? kAnswerFailed : kSuccess;
}

// Arguments a tool accepts, made from its input schema: each property's
// default where it has one, else a plain value of its type (the first of
// its choices); required properties always, the others only with a default.
nlohmann::json exampleArguments(const nlohmann::json& schema)
{
    nlohmann::json arguments = nlohmann::json::object();
    const auto properties = schema.find("properties");
    if (properties == schema.end() || !properties->is_object())
        return arguments;
    const nlohmann::json required = schema.value("required", nlohmann::json::array());
    for (const auto& [name, property] : properties->items()) {
        if (!property.is_object())
            continue;
        if (const auto value = property.find("default"); value != property.end()) {
            arguments[name] = *value;
            continue;
        }
        if (!required.is_array() || std::find(required.begin(), required.end(), name) == required.end())
            continue;
        if (const auto choices = property.find("enum");
            choices != property.end() && choices->is_array() && !choices->empty()) {
            arguments[name] = choices->front();
            continue;
        }
        const auto declared = property.find("type");
        const std::string type =
            declared != property.end() && declared->is_string() ? declared->get<std::string>() : "string";
        if (type == "number" || type == "integer")
            arguments[name] = 1;
        else if (type == "boolean")
            arguments[name] = true;
        else if (type == "array")
            arguments[name] = nlohmann::json::array();
        else if (type == "object")
            arguments[name] = exampleArguments(property);
        else
            arguments[name] = "test";
    }
    return arguments;
}

// What every client scenario of the suite asks, through the app's own
// client: start (initialize, list), call each tool listed with arguments
// its schema allows, fill in any form with its defaults, and end the
// session. The scenario's name (MCP_CONFORMANCE_SCENARIO) only labels the
// output: the server under test decides what happens.
int conformance(const QString& url)
{
    const QString scenario = QProcessEnvironment::systemEnvironment().value(QStringLiteral("MCP_CONFORMANCE_SCENARIO"));
    ToolServerEntry entry;
    entry.name = scenario.isEmpty() ? QStringLiteral("conformance") : scenario;
    entry.transport = ToolServerEntry::Transport::http;
    entry.url = url;
    QString problem;
    const auto server = ToolServerConnector::connect(entry, {}, Platform::clock(), &problem);
    if (!server)
        return fail(problem);
    // Accepting with nothing entered sends every field's default.
    QObject::connect(server.get(), &ToolServer::elicitationsChanged, server.get(), [&server] {
        for (const auto& e : server->elicitations()) {
            const QString why = server->answerElicitation(e.key, ToolServer::ElicitationAction::accept);
            if (!why.isEmpty())
                server->answerElicitation(e.key, ToolServer::ElicitationAction::decline);
        }
    });
    if (const QString why = start(*server); !why.isEmpty())
        return fail(why);
    int exit = kSuccess;
    for (const auto& t : server->tools()) {
        const auto outcome = callAndWait(*server, t.name, exampleArguments(t.inputSchema));
        Json line = Json::object();
        line["tool"] = t.name.toStdString();
        if (outcome && outcome->result) {
            line["result"] = Json(outcome->result->toJson());
        } else {
            line["error"] = outcome ? outcome->failure.toStdString() : std::string("The tool server did not answer.");
            exit = kFailure;
        }
        writeJsonLine(line);
    }
    end(*server, entry);
    return exit;
}

int run(const QStringList& args)
{
    QString problem;
    const auto parsed = parse(args, &problem);
    if (!parsed)
        return usageError(problem);
    const Arguments& a = *parsed;
    static const QStringList actions = {"list", "add", "remove", "import", "tools", "call", "conformance"};
    if (a.action.isEmpty())
        return usageError(QString("mcp: expected ") + kMcpUsage);
    if (!actions.contains(a.action))
        return usageError("mcp: unknown action '" + a.action + "'");
    const bool adding = a.action == QLatin1String("add");
    for (const auto& [name, value] : a.options)
        if (name != QLatin1String("--prefs") && !adding)
            return usageError("mcp " + a.action + ": unexpected option " + name);
    if (!adding && (a.secretsFromStdin || a.enable || !a.commandArguments.isEmpty()))
        return usageError("mcp " + a.action + ": --arg, --secrets-stdin and --enable go with add");
    const qsizetype wanted = a.action == QLatin1String("list") ? 0 : a.action == QLatin1String("call") ? 2 : 1;
    if (!adding && (a.positional.size() < wanted || a.positional.size() > wanted + (wanted == 2 ? 1 : 0)))
        return usageError(QString("mcp: expected ") + kMcpUsage);
    if (a.action == QLatin1String("conformance")) {
        if (has(a, "--prefs"))
            return usageError("mcp conformance: the server is given by its address, not kept");
        return conformance(a.positional.first());
    }

    // The app's own file and keyring: what is changed here, the app sees.
    Platform::installPreferences(std::make_shared<JsonPreferenceStore>(
        has(a, "--prefs") ? option(a, "--prefs") : JsonPreferenceStore::defaultFilePath()));
    ServiceKeys keys(Platform::preferences(), &Platform::secretStore(), Platform::clock());
    ToolServerList list(Platform::preferences(), keys);

    if (a.action == QLatin1String("list")) {
        for (const auto& s : list.servers())
            writeJsonLine(serverLine(s));
        return kSuccess;
    }
    if (adding)
        return add(list, keys, a);
    if (a.action == QLatin1String("remove"))
        return remove(list, keys, a.positional.first());
    if (a.action == QLatin1String("import"))
        return import(list, keys, a.positional.first());
    const ToolServerEntry* named = list.serverNamed(a.positional.first());
    if (!named)
        return fail(QStringLiteral("No tool server is named '%1'.").arg(a.positional.first()));
    const ToolServerEntry entry = *named;
    if (a.action == QLatin1String("tools"))
        return tools(list, keys, entry);
    return call(list, keys, entry, a.positional.at(1), a.positional.value(2));
}

}  // namespace

QUORVEL_TOOL_COMMAND(mcp, "mcp", kMcpUsage, run);

}  // namespace quorvel::tool
