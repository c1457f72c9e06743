#pragma once

#include "history/HistoryResult.h"
#include "history/HistoryRow.h"
#include "history/HistorySearchHit.h"
#include "models/Chat.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel {

// The saved conversations in one SQLite file, used synchronously from one
// thread (the thread that opens it). Each conversation is one row: the
// record's JSON form plus the columns the list and search need, kept in step
// with a full-text index in the same transaction. Owner-only file and folder,
// write-ahead log, SQL only through bound parameters, and a schema that must
// be exactly ours before anything is read.
//
// A file that is not SQLite, cannot be opened or fails its check is moved
// aside with its -wal and -shm files as <name>.corrupt-<time>, and a fresh
// store is started; open() says where it went. A store whose disk is full or
// read-only gives errors as values and stays usable for what it can do.
class HistoryDatabase {
public:
    // 2: records may hold other versions of their messages (otherVersions),
    // which search indexes too.
    static constexpr int kSchemaVersion = 2;
    static constexpr int kDefaultSearchLimit = 100;

    struct OpenReport {
        // Where a damaged file was moved, or empty.
        QString setAsidePath;
        // Why it was moved.
        QString setAsideReason;
        bool created = false;
    };

    explicit HistoryDatabase(QString path);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    const QString& path() const { return m_path; }
    bool isOpen() const;

    // Opens or creates the store (folders 0700 where it makes them, files
    // 0600), checks it and sets a damaged one aside. Calling it again on an
    // open store does nothing.
    HistoryResult<OpenReport> open();
    void close();

    // Stores the conversation as it is at rest (HistoryRecord::settled), in
    // one transaction: the record, its list columns and its search entry.
    // Its row's time is its last activity (Chat::lastActivity); updatedAt
    // stands in only for a conversation with no time of its own.
    std::optional<HistoryError> save(const Chat& chat, const QDateTime& updatedAt = QDateTime::currentDateTimeUtc());
    // Stores a conversation whose id is not stored yet; alreadyStored otherwise.
    std::optional<HistoryError> insert(const Chat& chat, const QDateTime& updatedAt = QDateTime::currentDateTimeUtc());
    // Whether a conversation was removed (false: none had the id).
    HistoryResult<bool> remove(const QString& id);
    // Removes every conversation and compacts the file, so no deleted text
    // stays in it.
    std::optional<HistoryError> removeAll();

    // Newest activity first (ties newest created first), the app's own
    // order. Reads no record.
    HistoryResult<QList<HistoryRow>> listRows();
    HistoryResult<bool> contains(const QString& id);
    // The conversation as it is at rest; notFound or undecodable otherwise.
    HistoryResult<Chat> load(const QString& id);
    // Best matches first (title words weigh more), at most limit. Text with
    // nothing searchable gives no hits, never an error.
    HistoryResult<QList<HistorySearchHit>> search(const QString& text, int limit = kDefaultSearchLimit);

    // Groups the writes until commitBatch() into one transaction (an import).
    std::optional<HistoryError> beginBatch();
    std::optional<HistoryError> commitBatch();
    void rollbackBatch();

    // Whether this system's SQLite has the full-text module the store needs.
    static bool hasFullTextSearch();

private:
    struct Connection;
    HistoryResult<OpenReport> openOnce();
    std::optional<HistoryError> write(const Chat& chat, const QDateTime& updatedAt, bool mustBeNew);
    std::optional<HistoryError> moveAside(const QString& reason, OpenReport& report);

    QString m_path;
    std::unique_ptr<Connection> m_connection;
    bool m_inBatch = false;
};

}  // namespace quorvel
