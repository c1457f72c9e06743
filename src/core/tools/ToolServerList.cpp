/*
 * Keeps the user's tool server entries in a preference array, and their secret values in
 * ServiceKeys under an account derived from the entry and the secret name. The constructor reads
 * the array once, and each change made by add, update or remove rewrites the whole array through
 * save(), which emits serversChanged. Elements that do not parse, or that repeat an earlier name
 * or id, are kept raw in m_unreadable and written back after the readable ones, so a save does not
 * lose them. import() runs each imported server through add(), which applies the same checks as a
 * server entered by hand.
 */
#include "tools/ToolServerList.h"

#include "config/ServiceKeys.h"
#include "platform/PreferenceStore.h"

#include <QUuid>

namespace quorvel {

namespace {

// An environment variable's or a header's name: it ends up on a command
// line of ours or in a request, so nothing that would cut it short.
bool validSecretName(const QString& name)
{
    // Rejects an empty name, and any name holding '=', ':', whitespace or a control character
    // below 0x20; "API_KEY" passes, while "API KEY" and "Authorization:" fail.
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('=') || c == QLatin1Char(':') || c.isSpace() || c.unicode() < 0x20)
            return false;
    return true;
}

}  // namespace

ToolServerList::ToolServerList(PreferenceStore& preferences, ServiceKeys& secrets, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_secrets(secrets)
{
    read();
}

void ToolServerList::read()
{
    const auto stored = m_preferences.arrayValue(QString::fromLatin1(kPreference));
    // With no stored array, the list starts empty and nothing is kept as unreadable.
    if (!stored)
        return;
    for (const auto& element : *stored) {
        auto entry = ToolServerEntry::fromJson(element, nullptr);
        // The first element with a given name or id wins; later duplicates go to m_unreadable
        // unchanged.
        if (entry && !serverNamed(entry->name) && !server(entry->id))
            m_servers << std::move(*entry);
        else
            m_unreadable.push_back(element);
    }
}

void ToolServerList::save()
{
    // Readable entries come first and raw elements after them, so after one save the unreadable
    // elements sit at the end of the array.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& s : m_servers)
        array.push_back(s.toJson());
    for (const auto& element : m_unreadable)
        array.push_back(element);
    m_preferences.setArrayValue(QString::fromLatin1(kPreference), array);
    emit serversChanged();
}

const ToolServerEntry* ToolServerList::server(const QString& id) const
{
    for (const auto& s : m_servers)
        if (s.id == id)
            return &s;
    return nullptr;
}

const ToolServerEntry* ToolServerList::serverNamed(const QString& name) const
{
    for (const auto& s : m_servers)
        if (s.name == name)
            return &s;
    return nullptr;
}

ToolServerList::Added ToolServerList::add(ToolServerEntry entry, const ToolServerImport::Secrets& secrets)
{
    // Every check runs before anything is stored, so a refused add leaves neither an entry nor a
    // secret behind.
    entry.name = entry.name.trimmed();
    if (entry.name.isEmpty())
        return {{}, QStringLiteral("A tool server needs a name.")};
    if (serverNamed(entry.name))
        return {{}, QStringLiteral("A tool server is already named '%1'.").arg(entry.name)};
    if (entry.transport == ToolServerEntry::Transport::stdio && entry.command.trimmed().isEmpty())
        return {{}, QStringLiteral("The tool server '%1' needs a command.").arg(entry.name)};
    if (entry.transport == ToolServerEntry::Transport::http && entry.url.trimmed().isEmpty())
        return {{}, QStringLiteral("The tool server '%1' needs an address.").arg(entry.name)};
    for (const auto& [name, value] : secrets)
        if (!validSecretName(name))
            return {{}, QStringLiteral("'%1' cannot name a secret of the tool server '%2'.").arg(name, entry.name)};
    // A given id is kept only when it is free; an empty or taken id is replaced by a fresh UUID.
    if (entry.id.isEmpty() || server(entry.id))
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);

    for (const auto& [name, value] : secrets) {
        // A name is recorded only once, even when secrets repeats it.
        if (!entry.secretNames().contains(name))
            entry.secretNames() << name;
        const QString account = entry.secretAccount(name);
        // The same account string is passed for both arguments, as remove() and loadSecrets() do.
        m_secrets.store(account, account, value);
    }
    m_servers << entry;
    save();
    return {entry.id, {}};
}

// Finds the entry by id. The name check ignores the entry itself, so a server may keep its own
// name.
QString ToolServerList::update(const ToolServerEntry& entry)
{
    const auto it = std::find_if(m_servers.begin(), m_servers.end(),
                                 [&entry](const ToolServerEntry& s) { return s.id == entry.id; });
    if (it == m_servers.end())
        return QStringLiteral("There is no such tool server.");
    ToolServerEntry changed = entry;
    changed.name = changed.name.trimmed();
    if (changed.name.isEmpty())
        return QStringLiteral("A tool server needs a name.");
    if (const ToolServerEntry* named = serverNamed(changed.name); named && named->id != changed.id)
        return QStringLiteral("A tool server is already named '%1'.").arg(changed.name);
    if (changed.transport == ToolServerEntry::Transport::stdio && changed.command.trimmed().isEmpty())
        return QStringLiteral("The tool server '%1' needs a command.").arg(changed.name);
    if (changed.transport == ToolServerEntry::Transport::http && changed.url.trimmed().isEmpty())
        return QStringLiteral("The tool server '%1' needs an address.").arg(changed.name);
    // An unchanged entry returns success without saving, so serversChanged is not emitted.
    if (*it == changed)
        return {};
    *it = std::move(changed);
    save();
    return {};
}

// Removes each secret the entry names before saving the shorter list.
bool ToolServerList::remove(const QString& id)
{
    for (qsizetype i = 0; i < m_servers.size(); ++i) {
        if (m_servers[i].id != id)
            continue;
        const ToolServerEntry gone = m_servers.takeAt(i);
        for (const auto& name : gone.secretNames()) {
            const QString account = gone.secretAccount(name);
            m_secrets.remove(account, account);
        }
        save();
        return true;
    }
    return false;
}

// Problems from the import come first, followed by add's refusals. Each accepted server is saved
// and announced on its own, since add() saves every time.
ToolServerList::Imported ToolServerList::import(const ToolServerImport::Outcome& outcome)
{
    Imported imported;
    imported.problems = outcome.problems;
    for (const auto& server : outcome.servers) {
        ToolServerEntry entry = server.entry;
        // Clearing the id makes add() assign a fresh one, so an imported id never collides with a
        // kept server.
        entry.id.clear();
        entry.enabled = false;
        entry.confirmed = false;
        const Added added = add(entry, server.secrets);
        if (added.error.isEmpty())
            imported.names << entry.name;
        else
            imported.problems << added.error + QStringLiteral(" It was not imported.");
    }
    return imported;
}

// An unknown id is ignored. The loads are only requested here; secrets() shows the values once
// they arrive.
void ToolServerList::loadSecrets(const QString& id)
{
    const ToolServerEntry* s = server(id);
    if (!s)
        return;
    for (const auto& name : s->secretNames()) {
        const QString account = s->secretAccount(name);
        m_secrets.load(account, account);
    }
}

// Secret names with no value known yet are left out of the result.
QHash<QString, QString> ToolServerList::secrets(const QString& id) const
{
    QHash<QString, QString> out;
    const ToolServerEntry* s = server(id);
    if (!s)
        return out;
    for (const auto& name : s->secretNames())
        if (const auto value = m_secrets.key(s->secretAccount(name)))
            out.insert(name, *value);
    return out;
}

}  // namespace quorvel
