/*
 * Reads and writes a kept server's preference record as ordered JSON. fromJson requires only an
 * object with an id, a name and a known transport. Every other member falls back to its default
 * when it is missing or of the wrong type, through the text, texts and flag helpers. toJson writes
 * every field, so its output reads back into an equal entry.
 */
#include "tools/ToolServerEntry.h"

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

// Members of the wrong type count as missing: a hand-edited file keeps working.
QString text(const Json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QStringList texts(const Json& j, const char* key)
{
    QStringList out;
    const auto it = j.find(key);
    // A missing member or one that is not an array gives an empty list.
    if (it == j.end() || !it->is_array())
        return out;
    // Elements that are not strings are dropped one by one, so ["a", 3, "b"] reads as a and b.
    for (const auto& element : *it)
        if (element.is_string())
            out << QString::fromStdString(element.get<std::string>());
    return out;
}

bool flag(const Json& j, const char* key)
{
    const auto it = j.find(key);
    // Only a real boolean true counts: 1, "true" or a missing member all read as false.
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

Json array(const QStringList& list)
{
    Json out = Json::array();
    for (const auto& s : list)
        out.push_back(s.toStdString());
    return out;
}

}  // namespace

QString ToolServerEntry::transportName(Transport transport)
{
    return transport == Transport::stdio ? QStringLiteral("stdio") : QStringLiteral("http");
}

QString ToolServerEntry::secretAccount(const QString& secretName) const
{
    // For id abc, an HTTP entry and secret TOKEN, this gives toolServer.abc.header.TOKEN, so the
    // same name under stdio lands on a different account.
    return QStringLiteral("toolServer.%1.%2.%3")
        .arg(id, transport == Transport::stdio ? QStringLiteral("env") : QStringLiteral("header"), secretName);
}

Json ToolServerEntry::toJson() const
{
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["name"] = name.toStdString();
    j["transport"] = transportName(transport).toStdString();
    j["command"] = command.toStdString();
    j["arguments"] = array(arguments);
    j["environment"] = array(environment);
    j["workingFolder"] = workingFolder.toStdString();
    j["url"] = url.toStdString();
    j["headers"] = array(headers);
    j["enabled"] = enabled;
    j["confirmed"] = confirmed;
    j["callTimeoutSeconds"] = callTimeoutSeconds;
    j["disabledTools"] = array(disabledTools);
    j["alwaysAllowed"] = array(alwaysAllowed);
    return j;
}

std::optional<ToolServerEntry> ToolServerEntry::fromJson(const Json& j, QString* problem)
{
    const auto fail = [problem](const QString& why) -> std::optional<ToolServerEntry> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (!j.is_object())
        return fail(QStringLiteral("A tool server is not an object."));
    ToolServerEntry e;
    e.id = text(j, "id");
    e.name = text(j, "name");
    // An empty string counts the same as a missing or mistyped member here.
    if (e.id.isEmpty() || e.name.isEmpty())
        return fail(QStringLiteral("A tool server has no id or no name."));
    const QString transport = text(j, "transport");
    if (transport == QLatin1String("stdio"))
        e.transport = Transport::stdio;
    else if (transport == QLatin1String("http"))
        e.transport = Transport::http;
    else
        return fail(QStringLiteral("The tool server '%1' has an unknown transport '%2'.").arg(e.name, transport));
    e.command = text(j, "command");
    e.arguments = texts(j, "arguments");
    e.environment = texts(j, "environment");
    e.workingFolder = text(j, "workingFolder");
    e.url = text(j, "url");
    e.headers = texts(j, "headers");
    // A server read without these flags is neither enabled nor confirmed, so it is not started.
    e.enabled = flag(j, "enabled");
    e.confirmed = flag(j, "confirmed");
    const auto timeout = j.find("callTimeoutSeconds");
    // Only a positive integer replaces the default of 60, capped at 600: 900 gives 600, while 0,
    // -5 or 1.5 keep 60.
    if (timeout != j.end() && timeout->is_number_integer() && timeout->get<qint64>() > 0)
        e.callTimeoutSeconds = int(std::min<qint64>(timeout->get<qint64>(), 600));
    e.disabledTools = texts(j, "disabledTools");
    e.alwaysAllowed = texts(j, "alwaysAllowed");
    return e;
}

}  // namespace quorvel
