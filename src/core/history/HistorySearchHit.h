#pragma once

#include "models/JsonCoding.h"

#include <QList>
#include <QString>

namespace quorvel {

// One conversation a search found, with a short piece of its text around the
// first match.
struct HistorySearchHit {
    // A matching word inside the snippet, in UTF-16 units.
    struct Range {
        int start = 0;
        int length = 0;
        bool operator==(const Range&) const = default;
    };

    QString id;
    QString title;
    // One line of message text; starts or ends with "…" where it was cut.
    QString snippet;
    QList<Range> highlights;
    // The message of the first match in a conversation with other versions
    // of its messages; "" otherwise, and for a match in the title alone.
    QString messageId;

    bool operator==(const HistorySearchHit&) const = default;
};

// {"id","title","snippet"}
void to_json(Json& j, const HistorySearchHit& hit);

}  // namespace quorvel
