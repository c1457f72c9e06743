#pragma once

#include "tools/ToolServerEntry.h"
#include "tools/ToolServerImport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvel {

class PreferenceStore;
class ServiceKeys;

// The tool servers the user keeps, in the preference `toolServers`, with
// their secrets where the keys of the services are kept (the keyring, or the
// owner-only preference file where none answers), never in the list itself.
// Elements of the preference this version cannot read are kept as they are.
// Main thread only.
class ToolServerList : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPreference = "toolServers";

    struct Imported {
        QStringList names;
        QStringList problems;
    };

    ToolServerList(PreferenceStore& preferences, ServiceKeys& secrets, QObject* parent = nullptr);

    const QList<ToolServerEntry>& servers() const { return m_servers; }
    const ToolServerEntry* server(const QString& id) const;
    const ToolServerEntry* serverNamed(const QString& name) const;

    // Keeps a new server (a fresh id when it has none) and its secrets, named
    // in its environment or headers by its transport. The added server's id,
    // or the sentence saying why it was not added.
    struct Added {
        QString id;
        QString error;
    };
    Added add(ToolServerEntry entry, const ToolServerImport::Secrets& secrets = {});
    // Keeps the changed entry of a server already kept (enabled, confirmed,
    // its command...); its secrets stay as they are. Empty when kept,
    // otherwise the sentence saying why not.
    QString update(const ToolServerEntry& entry);
    // Forgets the server and its secrets; false when there is no such server.
    bool remove(const QString& id);
    Imported import(const ToolServerImport::Outcome& outcome);

    // Asks for the server's secrets; secrets() has them once
    // pendingRequests() of the keys is back to zero.
    void loadSecrets(const QString& id);
    // The secret values known for the server, by name.
    QHash<QString, QString> secrets(const QString& id) const;

signals:
    void serversChanged();

private:
    void read();
    void save();

    PreferenceStore& m_preferences;
    ServiceKeys& m_secrets;
    QList<ToolServerEntry> m_servers;
    nlohmann::ordered_json m_unreadable = nlohmann::ordered_json::array();
};

}  // namespace quorvel
