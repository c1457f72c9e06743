/*
 * Builds the errors whose kind needs an id or a reason, and places those values in the sentence
 * people see; alreadyStored has fixed text.
 */
#include "history/HistoryError.h"

namespace quorvel {

HistoryError HistoryError::notFound(const QString& id)
{
    return {Kind::notFound, QStringLiteral("No saved conversation has the id %1.").arg(id)};
}

HistoryError HistoryError::alreadyStored()
{
    return {Kind::alreadyStored, QStringLiteral("already stored")};
}

HistoryError HistoryError::undecodable(const QString& id, const QString& reason)
{
    return {Kind::undecodable, QStringLiteral("The saved conversation %1 could not be read: %2.").arg(id, reason)};
}

}  // namespace quorvel
