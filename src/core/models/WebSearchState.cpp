/*
 * Encodes a web search's progress and found sources as JSON and decodes it back. Status names go
 * through one string table in both directions. The optional query and reason are written only when
 * present and read back as absent when missing, while the sources array is always written and
 * required on decode.
 */
#include "models/WebSearchState.h"

namespace quorvel {

using namespace jsoncoding;

QString toString(WebSearchStatus s)
{
    switch (s) {
    case WebSearchStatus::searching: return QStringLiteral("searching");
    case WebSearchStatus::completed: return QStringLiteral("completed");
    case WebSearchStatus::failed: return QStringLiteral("failed");
    case WebSearchStatus::blocked: return QStringLiteral("blocked");
    }
    // Reached only for a value outside the four enumerators, which gets an empty name.
    return {};
}

std::optional<WebSearchStatus> webSearchStatusFromString(const QString& s)
{
    for (auto v : {WebSearchStatus::searching, WebSearchStatus::completed, WebSearchStatus::failed,
                   WebSearchStatus::blocked})
        if (toString(v) == s)
            return v;
    return std::nullopt;
}

void to_json(Json& j, const WebSearchSource& s)
{
    j = Json::object();
    j["id"] = toStd(s.id);
    j["title"] = toStd(s.title);
    j["url"] = toStd(s.url);
}

void to_json(Json& j, const WebSearchState& s)
{
    j = Json::object();
    if (s.query)
        j["query"] = toStd(*s.query);
    j["status"] = toStd(toString(s.status));
    j["sources"] = Json::array();
    // Each source is converted through the WebSearchSource to_json above, becoming an object of
    // id, title and url.
    for (const auto& src : s.sources)
        j["sources"].push_back(src);
    if (s.reason)
        j["reason"] = toStd(*s.reason);
}

WebSearchSource decodeWebSearchSource(const Json& j)
{
    requireObject(j, "WebSearchSource");
    WebSearchSource s;
    // A source stored without an id still decodes, but it receives a new random id on every
    // decode; title and url must be present.
    s.id = optionalString(j, "id").value_or(newLowercaseUuid());
    s.title = requireString(j, "title");
    s.url = requireString(j, "url");
    return s;
}

WebSearchState decodeWebSearchState(const Json& j)
{
    requireObject(j, "WebSearchState");
    WebSearchState s;
    s.query = optionalString(j, "query");
    const QString status = requireString(j, "status");
    const auto parsed = webSearchStatusFromString(status);
    if (!parsed)
        throw DecodingError("key 'status': '" + toStd(status) + "' is not a web search status");
    s.status = *parsed;
    // The sources key is required even when the list is empty.
    s.sources = decodeList<WebSearchSource>(require(j, "sources"), "sources", decodeWebSearchSource);
    s.reason = optionalString(j, "reason");
    return s;
}

}  // namespace quorvel
