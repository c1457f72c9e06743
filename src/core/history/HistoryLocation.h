#pragma once

#include <QString>

namespace quorvel {

// Where saved conversations live: one folder for the app and quorvel-tool
// alike, named after the application only ($XDG_DATA_HOME/quorvel, that is
// ~/.local/share/quorvel), whatever organisation name the process carries.
class HistoryLocation {
public:
    static QString folder();
    // history.sqlite3 in folder().
    static QString databasePath();
    // demo-history.sqlite3 beside it, for the demo's own conversations.
    static QString demoDatabasePath();
    static QString databasePath(bool demo) { return demo ? demoDatabasePath() : databasePath(); }
};

}  // namespace quorvel
