#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// Where a service answers: scheme, host, port and base path, read from a
// base URL such as http://127.0.0.1:11434/v1. Every endpoint path is added
// to the base path as it stands. One rule turns what the user writes (the
// settings, the command line's host, QUORVEL_API_HOST, the tool) into a base
// URL: an address with a path is the base as written; a bare host gets /v1.
struct ServiceAddress {
    QString scheme;  // "http" or "https"
    QString host;    // without the brackets of an IPv6 literal
    int port = 443;
    QString basePath;  // "" or "/v1", no trailing slash

    // A base URL as the user writes it: a scheme and a host are required.
    // Without a result, problem (when given) gets the sentence that says
    // what is wrong.
    static std::optional<ServiceAddress> parse(const QString& text, QString* problem = nullptr);
    // The sentence for a base URL that cannot be used, or nothing.
    static std::optional<QString> problem(const QString& text);
    // The base URL for a host setting of the command line: a host name
    // without a scheme is reached over https; basePath is added only to an
    // address that has no path of its own.
    static QString fromHostSetting(const QString& host, const QString& basePath);
    // A base URL as the settings keep it: normalized, with kDefaultBasePath
    // added to an address that has no path of its own.
    static QString withDefaultPath(const QString& text);
    // The text form kept in the preference file: trimmed, without trailing
    // slashes.
    static QString normalized(const QString& text);
    // Whether the address (normalized) names a path after its host and port.
    static bool hasPath(const QString& text);

    static inline const QString kDefaultBasePath = QStringLiteral("/v1");

    // The base URL again, with the port only where it is not the scheme's own.
    QString toString() const;
    // "https://host/v1/models" for "/models".
    QString endpoint(const QString& path) const;
};

}  // namespace quorvel
