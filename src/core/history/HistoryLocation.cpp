/*
 * Builds the history file paths from the generic data location and the application name alone, so
 * no organisation name enters them.
 */
#include "history/HistoryLocation.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace quorvel {

QString HistoryLocation::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' +
           QCoreApplication::applicationName();
}

QString HistoryLocation::databasePath()
{
    return folder() + QStringLiteral("/history.sqlite3");
}

QString HistoryLocation::demoDatabasePath()
{
    return folder() + QStringLiteral("/demo-history.sqlite3");
}

}  // namespace quorvel
