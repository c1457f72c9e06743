/*
 * Declares a fetched page's state, its status values and their JSON encoding; a new fetch starts
 * as fetching.
 */
#pragma once

#include "models/JsonCoding.h"

#include <QString>

#include <optional>

namespace quorvel {

// A new status needs both a case in toString and an entry in the parser's list.
enum class URLFetchStatus { fetching, completed, failed, blocked };

QString toString(URLFetchStatus s);
std::optional<URLFetchStatus> urlFetchStatusFromString(const QString& s);

// A page the model fetched while answering.
struct URLFetchState {
    QString id;
    QString url;
    URLFetchStatus status = URLFetchStatus::fetching;
    bool operator==(const URLFetchState&) const = default;
};

void to_json(Json& j, const URLFetchState& s);
URLFetchState decodeURLFetchState(const Json& j);

}  // namespace quorvel
