/*
 * Writes a row as a JSON object: strings through toStd, both times through toIso8601WithFraction,
 * the count as a number.
 */
#include "history/HistoryRow.h"

namespace quorvel {

using namespace jsoncoding;

void to_json(Json& j, const HistoryRow& row)
{
    j = Json::object();
    j["id"] = toStd(row.id);
    j["title"] = toStd(row.title);
    j["titleState"] = toStd(toString(row.titleState));
    j["createdAt"] = toStd(toIso8601WithFraction(row.createdAt));
    j["updatedAt"] = toStd(toIso8601WithFraction(row.updatedAt));
    j["messages"] = row.messageCount;
}

}  // namespace quorvel
