#pragma once

#include "client/ServiceProtocol.h"
#include "models/JsonCoding.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// One model service the user talks to. Its key is kept apart from it (in
// the keyring, or in the preference file when there is none).
struct Service {
    QString id;  // a UUID
    QString name;
    QString url;  // the base URL, e.g. http://127.0.0.1:11434/v1
    ServiceProtocol protocol = ServiceProtocol::automatic;
    bool needsKey = true;
    // Models outside the built-in catalogue that the user marked as taking images.
    QStringList imageModelIds;
    // For an automatic service, the protocol it was found to answer in.
    std::optional<ServiceProtocol> resolvedProtocol;
    // The preference holding its key when no keyring takes it; empty for the
    // usual "apiKey.<id>".
    QString keyPreference;

    // The protocol requests go out in: an automatic service's resolved one
    // once known.
    ServiceProtocol effectiveProtocol() const;
    // Web search is a tool of the Responses API.
    bool offersWebSearch() const { return effectiveProtocol() != ServiceProtocol::chatCompletions; }
    QString keyPreferenceName() const;

    bool operator==(const Service&) const = default;
};

// The record as kept in the preference file's "services" array.
void to_json(Json& j, const Service& s);
// A stored record, or nothing when it is not one (a hand-edited file may hold
// anything).
std::optional<Service> decodeService(const Json& j);

}  // namespace quorvel
