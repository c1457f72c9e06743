#pragma once

#include "history/HistoryError.h"
#include "models/JsonCoding.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

class HistoryDatabase;

// Conversation records from a file into the store: either one JSON array of
// records or one record per line. A record that does not decode, or whose id
// is already stored, is skipped and reported with its index; the others are
// stored, all in one transaction.
class HistoryImport {
public:
    struct Skipped {
        qsizetype index = 0;
        QString error;
        bool operator==(const Skipped&) const = default;
    };
    struct Report {
        int imported = 0;
        QList<Skipped> errors;
        // The store failed: nothing of this import was kept.
        std::optional<HistoryError> storeError;
        int skipped() const { return int(errors.size()); }
    };

    static Report run(HistoryDatabase& db, QByteArrayView bytes,
                      const QDateTime& now = QDateTime::currentDateTimeUtc());

    // {"imported": N, "skipped": M, "errors": [{"index": i, "error": sentence}]}
    static Json toJson(const Report& report);

    // The texts of the records of a file, each with the error that keeps it
    // from being one (an array left open) or empty.
    struct Piece {
        QByteArrayView text;
        QString error;
    };
    static QList<Piece> split(QByteArrayView bytes);
};

}  // namespace quorvel
