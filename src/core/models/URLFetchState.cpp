/*
 * Maps page fetch statuses to and from their lowercase names, and encodes a fetch as an object of
 * id, url and status name. Decoding requires all three keys and throws on a status name it does
 * not know.
 */
#include "models/URLFetchState.h"

namespace quorvel {

using namespace jsoncoding;

QString toString(URLFetchStatus s)
{
    switch (s) {
    case URLFetchStatus::fetching: return QStringLiteral("fetching");
    case URLFetchStatus::completed: return QStringLiteral("completed");
    case URLFetchStatus::failed: return QStringLiteral("failed");
    case URLFetchStatus::blocked: return QStringLiteral("blocked");
    }
    // Reached only for a value outside the four enumerators, which gets an empty name.
    return {};
}

std::optional<URLFetchStatus> urlFetchStatusFromString(const QString& s)
{
    // Parses by rendering each status and comparing, so the names are spelled only in toString;
    // matching is exact and case-sensitive.
    for (auto v : {URLFetchStatus::fetching, URLFetchStatus::completed, URLFetchStatus::failed,
                   URLFetchStatus::blocked})
        if (toString(v) == s)
            return v;
    return std::nullopt;
}

void to_json(Json& j, const URLFetchState& s)
{
    j = Json::object();
    j["id"] = toStd(s.id);
    j["url"] = toStd(s.url);
    j["status"] = toStd(toString(s.status));
}

URLFetchState decodeURLFetchState(const Json& j)
{
    requireObject(j, "URLFetchState");
    URLFetchState s;
    s.id = requireString(j, "id");
    s.url = requireString(j, "url");
    const QString status = requireString(j, "status");
    const auto parsed = urlFetchStatusFromString(status);
    if (!parsed)
        throw DecodingError("key 'status': '" + toStd(status) + "' is not a page fetch status");
    s.status = *parsed;
    return s;
}

}  // namespace quorvel
