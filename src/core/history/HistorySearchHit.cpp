/*
 * Writes a hit's id, title and snippet as JSON; highlights and messageId are left out.
 */
#include "history/HistorySearchHit.h"

namespace quorvel {

using namespace jsoncoding;

void to_json(Json& j, const HistorySearchHit& hit)
{
    j = Json::object();
    j["id"] = toStd(hit.id);
    j["title"] = toStd(hit.title);
    j["snippet"] = toStd(hit.snippet);
}

}  // namespace quorvel
