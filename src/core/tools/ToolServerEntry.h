#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvel {

// One tool server the user keeps, as the preferences hold it. Secrets are
// named here, never held: their values live in the keyring (or the
// owner-only preference file) under secretAccount().
struct ToolServerEntry {
    enum class Transport { stdio, http };

    QString id;
    QString name;
    Transport transport = Transport::stdio;
    QString command;
    QStringList arguments;
    // Names of the environment variables whose values are secrets (stdio).
    QStringList environment;
    QString workingFolder;
    QString url;
    // Names of the headers whose values are secrets (HTTP).
    QStringList headers;
    bool enabled = false;
    // The user saw the command line (or address) and agreed to run it.
    bool confirmed = false;
    int callTimeoutSeconds = 60;
    QStringList disabledTools;
    QStringList alwaysAllowed;

    static QString transportName(Transport transport);
    // The names of this server's secrets: environment for stdio, headers for HTTP.
    const QStringList& secretNames() const { return transport == Transport::stdio ? environment : headers; }
    QStringList& secretNames() { return transport == Transport::stdio ? environment : headers; }
    // "toolServer.<id>.env.<NAME>" or "toolServer.<id>.header.<NAME>".
    QString secretAccount(const QString& secretName) const;

    nlohmann::ordered_json toJson() const;
    // The entry, or nothing with the sentence saying what is wrong with it.
    static std::optional<ToolServerEntry> fromJson(const nlohmann::ordered_json& j, QString* problem);

    bool operator==(const ToolServerEntry&) const = default;
};

}  // namespace quorvel
