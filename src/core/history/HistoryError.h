#pragma once

#include <QString>

namespace quorvel {

// Why a saved-conversation operation failed, with one sentence for people.
// Failures are values: nothing in the store throws or stops the app.
struct HistoryError {
    enum class Kind {
        unavailable,    // the store cannot be opened or created where it should be
        diskFull,       // a write found no room
        readOnly,       // the file, its folder or the disk takes no writes
        damaged,        // the file is not an intact store
        newerVersion,   // written by a newer version; left alone
        notFound,       // no conversation has the id
        alreadyStored,  // an import met an id that is stored
        undecodable,    // a stored or imported record does not decode
        other,
    };

    Kind kind = Kind::other;
    QString description;

    bool operator==(const HistoryError&) const = default;

    static HistoryError notFound(const QString& id);
    static HistoryError alreadyStored();
    static HistoryError undecodable(const QString& id, const QString& reason);
};

}  // namespace quorvel
