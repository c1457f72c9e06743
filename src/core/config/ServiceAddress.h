#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// Where a service answers: scheme, host, port and base path, read from a
// base URL such as http://127.0.0.1:11434/v1. Every endpoint path is added
// to the base path as it stands; nothing is appended on the user's behalf.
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
    // The base URL for a host setting of the command line: a bare host name
    // (with an optional port) is reached over https, a host written with its
    // own scheme as written; basePath follows whatever path it carries.
    static QString fromHostSetting(const QString& host, const QString& basePath);
    // The text form kept in the preference file: trimmed, without trailing
    // slashes.
    static QString normalized(const QString& text);

    // The base URL again, with the port only where it is not the scheme's own.
    QString toString() const;
    // "https://host/v1/models" for "/models".
    QString endpoint(const QString& path) const;
};

}  // namespace quorvel
