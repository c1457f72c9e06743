/*
 * Turns a JSON document holding an "mcpServers" object into server entries with their secrets,
 * gathering one sentence per problem instead of stopping. read() parses without exceptions, walks
 * each named member and hands it to readServer. readServer picks the transport from "type", or
 * from whether "command" or "url" is present, and reads that transport's fields through a Reader.
 * Reader replaces ${NAME} references through the Environment callback and writes to the problems
 * list that read() owns in its Outcome. A server with any unreadable field is dropped whole and
 * counted in leftOut, while an unset variable only leaves an empty substitution.
 */
#include "tools/ToolServerImport.h"

#include <QRegularExpression>

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

// Holds references to the caller's environment function and problems list, so it must not outlive
// the readServer call that creates it. Every message it writes begins with the server's name.
class Reader {
public:
    Reader(const QString& server, const ToolServerImport::Environment& environment, QStringList& problems)
        : m_server(server), m_environment(environment), m_problems(problems)
    {
    }

    // A text value with ${VAR} replaced; anything else as a problem and nothing.
    std::optional<QString> text(const Json& value, const QString& what)
    {
        if (!value.is_string()) {
            m_problems << QStringLiteral("'%1': %2 is not text; the server was not imported.").arg(m_server, what);
            return std::nullopt;
        }
        // Captures everything between "${" and the next "}"; a "${" with no closing brace is not
        // matched and stays as literal text.
        static const QRegularExpression reference(QStringLiteral("\\$\\{([^}]*)\\}"));
        const QString raw = QString::fromStdString(value.get<std::string>());
        QString out;
        qsizetype from = 0;
        // Copies the text between matches unchanged and splices in each lookup; for example
        // "Bearer ${TOKEN}" gives "Bearer abc" when TOKEN is abc, and "Bearer " plus one problem
        // when TOKEN is unset.
        for (auto it = reference.globalMatch(raw); it.hasNext();) {
            const auto match = it.next();
            out += raw.mid(from, match.capturedStart() - from);
            const QString name = match.captured(1);
            // A null Environment function is not called; every reference is then treated as unset.
            const auto found = m_environment ? m_environment(name) : std::nullopt;
            if (found)
                out += *found;
            else
                m_problems << QStringLiteral("'%1': ${%2} is not set in the environment; it was left empty.")
                                  .arg(m_server, name);
            from = match.capturedEnd();
        }
        // Keeps the text after the last match, or the whole value when there was none.
        out += raw.mid(from);
        return out;
    }

    // An absent key is success with nothing added. A non-array, or any element that is not text,
    // fails the whole server, and out may already hold the earlier elements.
    bool texts(const Json& server, const char* key, QStringList& out)
    {
        const auto it = server.find(key);
        if (it == server.end())
            return true;
        if (!it->is_array()) {
            m_problems << QStringLiteral("'%1': \"%2\" is not a list; the server was not imported.")
                              .arg(m_server, QLatin1String(key));
            return false;
        }
        for (const auto& element : *it) {
            const auto value = text(element, QStringLiteral("a value of \"%1\"").arg(QLatin1String(key)));
            if (!value)
                return false;
            out << *value;
        }
        return true;
    }

    // Turns an optional object into name and value pairs in the file's order, since ordered_json
    // keeps insertion order. Both "env" and "headers" land in the same Secrets list.
    bool secrets(const Json& server, const char* key, ToolServerImport::Secrets& out)
    {
        const auto it = server.find(key);
        if (it == server.end())
            return true;
        if (!it->is_object()) {
            m_problems << QStringLiteral("'%1': \"%2\" is not an object; the server was not imported.")
                              .arg(m_server, QLatin1String(key));
            return false;
        }
        for (const auto& [name, raw] : it->items()) {
            const auto value = text(raw, QStringLiteral("\"%1\"").arg(QString::fromStdString(name)));
            if (!value)
                return false;
            out.append({QString::fromStdString(name), *value});
        }
        return true;
    }

private:
    QString m_server;
    const ToolServerImport::Environment& m_environment;
    QStringList& m_problems;
};

std::optional<ToolServerImport::Server>
readServer(const QString& name, const Json& j, const ToolServerImport::Environment& environment, QStringList& problems)
{
    if (!j.is_object()) {
        problems << QStringLiteral("'%1' is not an object; it was not imported.").arg(name);
        return std::nullopt;
    }
    Reader reader(name, environment, problems);
    ToolServerImport::Server server;
    ToolServerEntry& e = server.entry;
    e.name = name;

    QString type;
    // "type" may be missing, but when present it must be text, and it is substituted like every
    // other value.
    if (const auto it = j.find("type"); it != j.end()) {
        const auto value = reader.text(*it, QStringLiteral("\"type\""));
        if (!value)
            return std::nullopt;
        type = *value;
    }
    const bool hasCommand = j.contains("command");
    const bool hasUrl = j.contains("url");
    // SSE is rejected before any inference, so a command or url next to it does not rescue the
    // server.
    if (type == QLatin1String("sse")) {
        problems
            << QStringLiteral("'%1' uses the SSE transport, which is not supported; it was not imported.").arg(name);
        return std::nullopt;
    }
    // A command takes precedence over a url: {"command":"x","url":"y"} becomes stdio, and the url
    // is ignored.
    if (type.isEmpty())
        type = hasCommand ? QStringLiteral("stdio") : hasUrl ? QStringLiteral("http") : QString();
    if (type == QLatin1String("stdio")) {
        if (!hasCommand) {
            problems << QStringLiteral("'%1' has no command; it was not imported.").arg(name);
            return std::nullopt;
        }
        e.transport = ToolServerEntry::Transport::stdio;
        // hasCommand was checked just above, so the key is present when it is indexed.
        const auto command = reader.text(j["command"], QStringLiteral("\"command\""));
        if (!command)
            return std::nullopt;
        e.command = *command;
        if (!reader.texts(j, "args", e.arguments) || !reader.secrets(j, "env", server.secrets))
            return std::nullopt;
        if (const auto it = j.find("cwd"); it != j.end()) {
            const auto cwd = reader.text(*it, QStringLiteral("\"cwd\""));
            if (!cwd)
                return std::nullopt;
            e.workingFolder = *cwd;
        }
    } else if (type == QLatin1String("http") || type == QLatin1String("streamable-http")) {
        if (!hasUrl) {
            problems << QStringLiteral("'%1' has no url; it was not imported.").arg(name);
            return std::nullopt;
        }
        e.transport = ToolServerEntry::Transport::http;
        const auto url = reader.text(j["url"], QStringLiteral("\"url\""));
        if (!url)
            return std::nullopt;
        e.url = *url;
        if (!reader.secrets(j, "headers", server.secrets))
            return std::nullopt;
    } else if (type.isEmpty()) {
        problems << QStringLiteral("'%1' has neither a command nor a url; it was not imported.").arg(name);
        return std::nullopt;
    } else {
        problems << QStringLiteral("'%1' has an unknown type '%2'; it was not imported.").arg(name, type);
        return std::nullopt;
    }
    // Nothing starts by importing: the user confirms each command line first.
    e.enabled = false;
    e.confirmed = false;
    return server;
}

}  // namespace

// Tells an unset variable, which gives nothing, apart from one set to an empty value, which gives
// an empty string. The name goes through the local 8-bit encoding.
std::optional<QString> ToolServerImport::processEnvironment(const QString& name)
{
    if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
        return std::nullopt;
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

ToolServerImport::Outcome ToolServerImport::read(const QByteArray& bytes, const Environment& environment)
{
    Outcome outcome;
    // Parsing with exceptions turned off marks malformed bytes as discarded, so bad input yields
    // one problem and no servers instead of a throw.
    const Json document = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (document.is_discarded()) {
        outcome.problems << QStringLiteral("The file is not JSON.");
        return outcome;
    }
    // find() is called only on an object; for any other document the end iterator stands in, and
    // the check below reports it.
    const auto servers = document.is_object() ? document.find("mcpServers") : document.end();
    if (!document.is_object() || servers == document.end() || !servers->is_object()) {
        outcome.problems << QStringLiteral("The file has no \"mcpServers\" object.");
        return outcome;
    }
    for (const auto& [name, server] : servers->items()) {
        // Names are trimmed before use, so " a " imports as "a". Names that become equal after
        // trimming are not rejected here; ToolServerList::add refuses the later one.
        const QString named = QString::fromStdString(name).trimmed();
        if (named.isEmpty()) {
            outcome.problems << QStringLiteral("A server without a name was not imported.");
            ++outcome.leftOut;
            continue;
        }
        if (auto read = readServer(named, server, environment, outcome.problems))
            outcome.servers << std::move(*read);
        else
            ++outcome.leftOut;
    }
    return outcome;
}

}  // namespace quorvel
