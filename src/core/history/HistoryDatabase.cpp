/*
 * Keeps saved conversations in one SQLite file with an FTS5 index over each title and search text.
 * open makes the folders and opens the file through openOnce; when the file is judged damaged it
 * is moved aside by moveAside and an empty store is made in its place. Every other call needs an
 * open store. save and insert go through write, which keeps the conversations row and the
 * external-content index in step inside one transaction, or inside one savepoint while a batch
 * begun by beginBatch runs. Failures come back as HistoryError values built from SQLite result
 * codes or errno.
 */
#include "history/HistoryDatabase.h"

#include "history/HistoryRecord.h"
#include "history/HistorySearchQuery.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <initializer_list>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

using namespace jsoncoding;

namespace {

// The whole schema. Opening compares the file's schema with this, statement
// for statement, so a file whose tables, views or triggers are not exactly
// these is never used: nothing in the file can run as code here.
const char* const kSchema[] = {
    "CREATE TABLE conversations ("
    " num INTEGER PRIMARY KEY,"
    " id TEXT NOT NULL UNIQUE,"
    " title TEXT NOT NULL,"
    " title_state TEXT NOT NULL,"
    " created_at REAL NOT NULL,"
    " updated_at REAL NOT NULL,"
    " message_count INTEGER NOT NULL,"
    " search_text TEXT NOT NULL,"
    " record TEXT NOT NULL)",
    // The list is read from this index alone, never from the large rows.
    "CREATE INDEX conversations_list ON conversations"
    " (id, title, title_state, created_at, updated_at, message_count)",
    // The index keeps no copy of the text: it reads it from the rows.
    "CREATE VIRTUAL TABLE conversation_search USING fts5 (title, search_text,"
    " content='conversations', content_rowid='num',"
    " tokenize='unicode61 remove_diacritics 2', prefix='1 2')",
};
// Makes bm25 weigh a match in the title ten times one in search_text, the weights following the
// order the columns are declared in.
const char* const kRankSetting =
    "INSERT INTO conversation_search(conversation_search, rank) VALUES('rank', 'bm25(10.0, 1.0)')";

// Shared by fromSql and the integrity check, so both kinds of damage are reported in the same
// words.
const char* const kDamagedSentence = "Saved conversations could not be read: the store is damaged.";

// Primary SQLite result codes; sqliteCode strips the extended bits before a code is compared with
// these.
enum SqliteCode {
    kBusy = 5,
    kLocked = 6,
    kReadOnly = 8,
    kIoError = 10,
    kCorrupt = 11,
    kFull = 13,
    kCantOpen = 14,
    kNotADatabase = 26,
};

int sqliteCode(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    // The driver gives the extended code as text and its low byte is the primary code: 1032 & 0xff
    // is 8, kReadOnly. A code that is no number gives -1, which falls to the default message.
    return ok ? (code & 0xff) : -1;
}

QString driverText(const QSqlError& e)
{
    // The database's own message is preferred; a trailing full stop is dropped because each caller
    // puts the text inside a sentence of its own.
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.driverText();
    if (text.endsWith(u'.'))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

HistoryError fromSql(const QSqlError& e)
{
    using Kind = HistoryError::Kind;
    // Only corrupt and not-a-database codes map to damaged, the kind that makes open set the file
    // aside; busy, locked and unknown codes stay other, which search treats as finding nothing.
    switch (sqliteCode(e)) {
    case kFull: return {Kind::diskFull, QStringLiteral("Saved conversations could not be written: the disk is full.")};
    case kReadOnly:
        return {Kind::readOnly, QStringLiteral("Saved conversations could not be written: the storage is read-only.")};
    case kCorrupt:
    case kNotADatabase: return {Kind::damaged, QString::fromLatin1(kDamagedSentence)};
    case kCantOpen:
        return {Kind::unavailable, QStringLiteral("Saved conversations could not be opened: %1.").arg(driverText(e))};
    case kBusy:
    case kLocked:
        return {Kind::other, QStringLiteral("Saved conversations are busy in another program; try again in a moment.")};
    case kIoError:
        return {Kind::other, QStringLiteral("Saved conversations could not be written: %1.").arg(driverText(e))};
    default: return {Kind::other, QStringLiteral("Saved conversations could not be used: %1.").arg(driverText(e))};
    }
}

HistoryError fromErrno(int error, const QString& what)
{
    using Kind = HistoryError::Kind;
    // EACCES and EPERM are reported as read-only storage; anything else, the ENOTDIR from
    // makeFolders included, is unavailable.
    switch (error) {
    case ENOSPC:
    case EDQUOT: return {Kind::diskFull, QStringLiteral("Saved conversations could not be written: the disk is full.")};
    case EROFS:
    case EACCES:
    case EPERM:
        return {Kind::readOnly, QStringLiteral("Saved conversations could not be written: %1 is read-only.").arg(what)};
    default:
        return {Kind::unavailable, QStringLiteral("Saved conversations could not be opened: %1 cannot be created (%2).")
                                       .arg(what, QString::fromLocal8Bit(strerror(error)))};
    }
}

QByteArray encoded(const QString& path)
{
    // Gives the path in the byte encoding the system calls below take.
    return QFile::encodeName(path);
}

// Creates the missing folders of path, each readable by its owner only.
std::optional<HistoryError> makeFolders(const QString& path)
{
    // The absolute path is walked from the root one component at a time; existing folders are
    // passed over whatever their mode, and a component that exists but is no folder stops the walk
    // with ENOTDIR.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QString built;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        built += u'/' + part;
        struct stat info {};
        if (::stat(encoded(built).constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return fromErrno(ENOTDIR, built);
            continue;
        }
        // EEXIST covers a folder made by another process between the stat and the mkdir.
        if (::mkdir(encoded(built).constData(), 0700) != 0 && errno != EEXIST)
            return fromErrno(errno, built);
    }
    return std::nullopt;
}

bool exec(QSqlQuery& q, const char* sql)
{
    return q.exec(QString::fromLatin1(sql));
}

// One statement with its values bound in order.
bool run(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values)
{
    // Values bind to the ? placeholders by position, in the order given.
    if (!q.prepare(sql))
        return false;
    int i = 0;
    for (const QVariant& v : values)
        q.bindValue(i++, v);
    return q.exec();
}

// The schema entries of a store, in a comparable order.
QList<QStringList> schemaOf(QSqlDatabase& db, bool* ok)
{
    QList<QStringList> entries;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    *ok = exec(q, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
    while (*ok && q.next())
        entries.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return entries;
}

// The error of the statement that failed, if one did.
std::optional<QSqlError> createSchema(QSqlDatabase& db)
{
    QSqlQuery q(db);
    // The first statement that fails stops the run and its error is returned; what came before
    // stays unless the caller's transaction rolls it back.
    for (const char* statement : kSchema)
        if (!exec(q, statement))
            return q.lastError();
    // The rank setting is stored in the index itself, so every later MATCH ordered by rank uses
    // these weights; user_version records the version that openOnce compares on the next open.
    if (!exec(q, kRankSetting) ||
        !q.exec(QStringLiteral("PRAGMA user_version = %1").arg(HistoryDatabase::kSchemaVersion)))
        return q.lastError();
    return std::nullopt;
}

// Brings a store of an earlier version of the same tables up to this one,
// in one transaction. Version 1 records have no other versions of their
// messages, so their search text is already what this version indexes: the
// rise only makes an older Quorvel leave the file alone, since it would drop
// the versions of every conversation it rewrote.
std::optional<HistoryError> upgrade(QSqlDatabase& db)
{
    QSqlQuery q(db);
    // BEGIN IMMEDIATE takes the write lock at once, so a store held by another program fails here
    // rather than at the commit.
    if (!exec(q, "BEGIN IMMEDIATE"))
        return fromSql(q.lastError());
    if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(HistoryDatabase::kSchemaVersion)) ||
        !exec(q, "COMMIT")) {
        const QSqlError error = q.lastError();
        // The version and the commit stand or fall together: on either failure the rollback leaves
        // the earlier version in place.
        exec(q, "ROLLBACK");
        return fromSql(error);
    }
    return std::nullopt;
}

// Each Qt connection needs a name unique in the process; the counter is atomic so names made on
// different threads never clash.
QAtomicInteger<quint64> connectionCounter;

QString newConnectionName()
{
    return QStringLiteral("quorvel-history-%1").arg(connectionCounter.fetchAndAddRelaxed(1) + 1);
}

// What a store made by this build looks like, made once in memory; empty
// when this SQLite has no full-text module.
struct Reference {
    bool hasFts = false;
    QList<QStringList> schema;
};

const Reference& reference()
{
    // Built on first use, once per process; a function-local static is initialised only once even
    // with concurrent callers.
    static const Reference ref = [] {
        Reference r;
        const QString name = newConnectionName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (db.open()) {
                QSqlQuery probe(db);
                // Creating and dropping a throwaway fts5 table detects the module; without it no
                // reference schema is built and open refuses to run.
                r.hasFts = exec(probe, "CREATE VIRTUAL TABLE probe USING fts5(x)") && exec(probe, "DROP TABLE probe");
                bool ok = false;
                // The reference schema is what this build's statements become in SQLite's own
                // words, so openOnce can compare a file's schema with it entry for entry.
                if (r.hasFts && !createSchema(db))
                    r.schema = schemaOf(db, &ok);
            }
            db.close();
        }
        // The handle goes out of scope in the block above before removeDatabase, so no copy of the
        // connection is alive when it is removed.
        QSqlDatabase::removeDatabase(name);
        return r;
    }();
    return ref;
}

}  // namespace

// Owns one named Qt connection; destroying it closes and removes that connection, so resetting
// m_connection is all that close needs to do.
struct HistoryDatabase::Connection {
    QString name = newConnectionName();
    QSqlDatabase db;

    ~Connection()
    {
        if (db.isValid())
            db.close();
        // The member handle is emptied before removeDatabase so no copy of the connection is still
        // held when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

namespace {
// One write: a transaction of its own, or a savepoint inside a batch, rolled
// back unless committed.
class Transaction {
public:
    Transaction(QSqlDatabase& db, bool nested) : m_query(db), m_nested(nested)
    {
        // Inside a batch a transaction is already open, so the write becomes a savepoint that can
        // be undone alone without ending the batch.
        m_ok = exec(m_query, nested ? "SAVEPOINT one_write" : "BEGIN IMMEDIATE");
    }
    ~Transaction()
    {
        // Nothing is undone when the begin failed; a nested write is rolled back to its savepoint
        // and then released, which leaves the batch open without that write.
        if (m_ok && !m_done) {
            if (m_nested) {
                exec(m_query, "ROLLBACK TO one_write");
                exec(m_query, "RELEASE one_write");
            } else {
                exec(m_query, "ROLLBACK");
            }
        }
    }
    bool begun() const { return m_ok; }
    QSqlError lastError() const { return m_query.lastError(); }
    std::optional<HistoryError> commit()
    {
        // m_done is set only after the statement succeeds, so a failed commit is still rolled back
        // by the destructor.
        if (!exec(m_query, m_nested ? "RELEASE one_write" : "COMMIT"))
            return fromSql(m_query.lastError());
        m_done = true;
        return std::nullopt;
    }

private:
    QSqlQuery m_query;
    bool m_nested;
    bool m_ok = false;
    bool m_done = false;
};

void removeSidecars(const QString& path)
{
    // Removes the write-ahead log and shared-memory files beside path; a missing file is no error.
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}
}  // namespace

// Constructing touches nothing on disk; the file is first read by open.
HistoryDatabase::HistoryDatabase(QString path) : m_path(std::move(path)) {}

HistoryDatabase::~HistoryDatabase()
{
    close();
}

bool HistoryDatabase::isOpen() const
{
    return m_connection != nullptr;
}

void HistoryDatabase::close()
{
    m_connection.reset();
    // Dropping the connection also ends a batch's open transaction, so the flag is cleared to
    // match.
    m_inBatch = false;
}

bool HistoryDatabase::hasFullTextSearch()
{
    return reference().hasFts;
}

HistoryResult<HistoryDatabase::OpenReport> HistoryDatabase::open()
{
    // A second open on an open store reports nothing created and nothing set aside.
    if (isOpen())
        return OpenReport{};
    if (!hasFullTextSearch())
        return HistoryError{HistoryError::Kind::unavailable,
                            QStringLiteral("Saved conversations need SQLite's full-text search (FTS5), which this "
                                           "system's SQLite lacks.")};
    if (const auto error = makeFolders(QFileInfo(m_path).absolutePath()))
        return *error;
    auto first = openOnce();
    // Only a damaged store is set aside and tried again; every other failure, a newer version
    // included, is returned with the file left where it is.
    if (first.ok() || first.error().kind != HistoryError::Kind::damaged)
        return first;
    OpenReport report;
    // moveAside fills in the aside path and reason; the second attempt then finds no file and
    // makes a fresh store.
    if (const auto error = moveAside(first.error().description, report))
        return *error;
    auto fresh = openOnce();
    if (!fresh.ok())
        return fresh;
    // The second attempt's own report is not used: this one carries the set-aside details and
    // marks the store as new.
    report.created = true;
    return report;
}

HistoryResult<HistoryDatabase::OpenReport> HistoryDatabase::openOnce()
{
    OpenReport report;
    const QByteArray file = encoded(m_path);
    struct stat info {};
    if (::stat(file.constData(), &info) != 0) {
        // Made here first, so SQLite and its -wal and -shm files (which take
        // the database file's permissions) are private from the start.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return fromErrno(errno, m_path);
        if (fd >= 0)
            ::close(fd);
        report.created = true;
    } else {
        // An existing file is narrowed back to owner read and write only; a failing chmod is
        // ignored.
        if ((info.st_mode & 0777) != 0600)
            ::chmod(file.constData(), 0600);
        // Judged before SQLite sees it: opening a file that is no database
        // would have SQLite tidy away the -wal and -shm files beside it,
        // which are set aside with it instead.
        if (info.st_size > 0) {
            QFile f(m_path);
            // Only the first 16 bytes are read; a file that cannot be opened for reading skips
            // this test and is left for SQLite to judge.
            const QByteArray header = f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
            // The expected 16 bytes are the text with its terminating zero, SQLite's file header;
            // an empty file passes, since SQLite writes the header on first use.
            if (f.isOpen() && header != QByteArray("SQLite format 3", 16))
                return HistoryError{HistoryError::Kind::damaged, QStringLiteral("the file is not SQLite")};
        }
    }

    auto connection = std::make_unique<Connection>();
    connection->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection->name);
    QSqlDatabase& db = connection->db;
    db.setDatabaseName(m_path);
    // A store locked by another program is waited on for up to five seconds before a busy error
    // comes back.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        HistoryError error = fromSql(db.lastError());
        if (error.kind == HistoryError::Kind::unavailable && ::access(file.constData(), R_OK) != 0)
            error.kind = HistoryError::Kind::damaged;  // there, but cannot be opened: set it aside
        return error;
    }
    QSqlQuery q(db);
    // Nothing stored may act as code, and damage is caught as it is read.
    if (!exec(q, "PRAGMA trusted_schema = OFF") || !exec(q, "PRAGMA cell_size_check = ON") ||
        !exec(q, "PRAGMA secure_delete = ON"))
        return fromSql(q.lastError());
    // The first statement that reads the file, so an unreadable header shows here and an
    // unavailable error is counted as damage.
    if (!exec(q, "PRAGMA user_version") || !q.next()) {
        HistoryError error = fromSql(q.lastError());
        if (error.kind == HistoryError::Kind::unavailable)
            error.kind = HistoryError::Kind::damaged;
        return error;
    }
    const int version = q.value(0).toInt();
    q.finish();
    bool ok = false;
    const QList<QStringList> schema = schemaOf(db, &ok);
    if (!ok)
        return fromSql(q.lastError().isValid() ? q.lastError() : db.lastError());
    if (version > kSchemaVersion)
        return HistoryError{HistoryError::Kind::newerVersion,
                            QStringLiteral("Saved conversations were written by a newer version of Quorvel and "
                                           "are left as they are.")};
    // Version 0 with no schema entries is the empty file made above: it is switched to WAL and
    // given the whole schema in one transaction.
    if (version == 0 && schema.isEmpty()) {
        if (!exec(q, "PRAGMA journal_mode = WAL") || !q.next() || q.value(0).toString() != QLatin1String("wal"))
            return q.lastError().isValid()
                       ? fromSql(q.lastError())
                       : HistoryError{HistoryError::Kind::readOnly,
                                      QStringLiteral("Saved conversations could not be written: the storage is "
                                                     "read-only.")};
        q.finish();
        Transaction t(db, false);
        if (!t.begun())
            return fromSql(t.lastError());
        if (const auto error = createSchema(db))
            return fromSql(*error);
        if (const auto error = t.commit())
            return *error;
    } else if (version < 1 || version > kSchemaVersion || schema != reference().schema) {
        return HistoryError{HistoryError::Kind::damaged, QStringLiteral("the file is not a conversation store")};
    } else {
        // The full check: every page and index entry read once. Measured no
        // slower than the quick check (about 25 ms with a thousand long
        // conversations, 76 MB), since most pages hold long records.
        if (!exec(q, "PRAGMA integrity_check(1)") || !q.next())
            return fromSql(q.lastError());
        if (q.value(0).toString() != QLatin1String("ok"))
            return HistoryError{HistoryError::Kind::damaged, QString::fromLatin1(kDamagedSentence)};
        q.finish();
        if (!exec(q, "PRAGMA journal_mode = WAL") || !q.next())
            return fromSql(q.lastError());
        q.finish();
        // A store on read-only storage is still read; nothing is written
        // to it to make the version matter.
        if (version < kSchemaVersion) {
            // A read-only failure is let through so the store still opens for reading at its
            // earlier version.
            if (const auto error = upgrade(db); error && error->kind != HistoryError::Kind::readOnly)
                return *error;
        }
    }
    // A process killed at any moment keeps every committed conversation.
    if (!exec(q, "PRAGMA synchronous = FULL"))
        return fromSql(q.lastError());
    // The log and shared-memory files exist only once the store is open in WAL mode; a chmod on a
    // missing one simply fails.
    for (const char* suffix : {"-wal", "-shm"})
        ::chmod((file + suffix).constData(), 0600);
    // The connection is kept only on full success; on any earlier return the unique_ptr destroys
    // it and the store stays closed.
    m_connection = std::move(connection);
    return report;
}

std::optional<HistoryError> HistoryDatabase::moveAside(const QString& reason, OpenReport& report)
{
    // The connection is closed first so this object holds no handle on the file being renamed.
    close();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = m_path + QStringLiteral(".corrupt-") + stamp;
    // A name already taken gets -1, -2 and so on appended, so an earlier copy set aside in the
    // same millisecond is never overwritten.
    for (int n = 1; QFile::exists(aside); ++n)
        aside = m_path + QStringLiteral(".corrupt-") + stamp + u'-' + QString::number(n);
    // When the rename fails nothing has moved, and the error names the folder rather than the
    // file.
    if (::rename(encoded(m_path).constData(), encoded(aside).constData()) != 0)
        return fromErrno(errno, QFileInfo(m_path).absolutePath());
    // The log and shared-memory files go with it, so the copy opens as it was.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString from = m_path + QLatin1String(suffix);
        if (QFile::exists(from))
            ::rename(encoded(from).constData(), encoded(aside + QLatin1String(suffix)).constData());
    }
    // A log or shared-memory file that could not be moved is deleted, so the fresh store never
    // reads the damaged store's log.
    removeSidecars(m_path);
    report.setAsidePath = aside;
    report.setAsideReason = reason;
    return std::nullopt;
}

std::optional<HistoryError> HistoryDatabase::save(const Chat& chat, const QDateTime& updatedAt)
{
    return write(chat, updatedAt, false);
}

std::optional<HistoryError> HistoryDatabase::insert(const Chat& chat, const QDateTime& updatedAt)
{
    return write(chat, updatedAt, true);
}

namespace {
HistoryError notOpen()
{
    return {HistoryError::Kind::unavailable, QStringLiteral("Saved conversations are not open.")};
}

bool ftsDelete(QSqlQuery& q, qint64 num, const QString& title, const QString& text)
{
    // An external-content index keeps no copy of the text, so removing an entry needs the exact
    // title and text it was indexed with, given as values to the 'delete' command.
    return run(q,
               QStringLiteral("INSERT INTO conversation_search(conversation_search, rowid, title, search_text) "
                              "VALUES('delete', ?, ?, ?)"),
               {num, title, text});
}

// The snippet of a hit and, when the conversation has other versions, the
// message it is in (opening it shows the path that holds it): the first
// message with every word typed, else the one with the first match.
HistorySearchHit withVersions(const HistorySearchQuery& query, const QString& searchText, const QString& record)
{
    // A conversation without other versions comes with no record, so the snippet is taken straight
    // from its stored search text and no message is named.
    if (record.isEmpty())
        return query.snippet(searchText);
    Chat chat;
    try {
        const QByteArray json = record.toUtf8();
        chat = HistoryRecord::decode(std::string_view(json.constData(), std::size_t(json.size())));
    } catch (const DecodingError&) {
        return query.snippet(searchText);  // reported when it is opened
    }
    QList<HistoryRecord::SearchPart> parts;
    const QString text = HistoryRecord::searchText(chat, &parts);
    const QStringView view(text);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Each part runs from its start to the next part's start; the last part runs to the end of
        // the text.
        const qsizetype end = i + 1 < parts.size() ? parts[i + 1].start : text.size();
        if (query.matchesAll(view.sliced(parts[i].start, end - parts[i].start))) {
            // The snippet is taken from the part's start onward, so it shows text of the chosen
            // message.
            HistorySearchHit hit = query.snippet(view.sliced(parts[i].start));
            hit.messageId = parts[i].messageId;
            return hit;
        }
    }
    HistorySearchHit hit = query.snippet(text);
    const qsizetype first = query.firstMatch(text);
    // Walking the parts backwards, the first that starts at or before the match holds it; no match
    // (-1) names no message.
    for (qsizetype i = parts.size() - 1; first >= 0 && i >= 0; --i) {
        if (parts[i].start <= first) {
            hit.messageId = parts[i].messageId;
            break;
        }
    }
    return hit;
}

bool ftsInsert(QSqlQuery& q, qint64 num, const QString& title, const QString& text)
{
    return run(q, QStringLiteral("INSERT INTO conversation_search(rowid, title, search_text) VALUES(?, ?, ?)"),
               {num, title, text});
}
}  // namespace

std::optional<HistoryError> HistoryDatabase::write(const Chat& chat, const QDateTime& updatedAt, bool mustBeNew)
{
    if (!isOpen())
        return notOpen();
    if (chat.id.isEmpty())
        return HistoryError{HistoryError::Kind::undecodable,
                            QStringLiteral("A conversation without an id is not stored.")};
    // The record, the search text and the counts all come from the settled copy, so what is
    // indexed matches what load returns.
    const Chat atRest = HistoryRecord::settled(chat);
    const QString record = QString::fromUtf8(HistoryRecord::encode(atRest));
    const QString text = HistoryRecord::searchText(atRest);
    // A conversation without a valid creation time is stored with the write time instead.
    const QVariant created = toReferenceSeconds(atRest.createdAt.isValid() ? atRest.createdAt : updatedAt);
    // The list's order and time: when it was last written in, which a new
    // title or a save without new messages leaves as it was.
    const QDateTime activity = atRest.lastActivity();
    const QVariant updated = toReferenceSeconds(activity.isValid() ? activity : updatedAt);
    const QVariant state = toString(atRest.titleState);
    const QVariant count = qint64(atRest.messages.size());

    QSqlDatabase& db = m_connection->db;
    Transaction t(db, m_inBatch);
    if (!t.begun())
        return fromSql(t.lastError());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The row is looked up by id first, so the same call updates in place or inserts.
    if (!run(q, QStringLiteral("SELECT num, title, search_text FROM conversations WHERE id = ?"), {chat.id}))
        return fromSql(q.lastError());
    if (q.next()) {
        // insert refuses an existing id before anything has changed; the Transaction rolls back
        // the empty write.
        if (mustBeNew)
            return HistoryError::alreadyStored();
        const qint64 num = q.value(0).toLongLong();
        const QString oldTitle = q.value(1).toString();
        const QString oldText = q.value(2).toString();
        q.finish();
        // The index entry is rewritten only when the title or search text changed; a new record,
        // time or count alone leaves it as it is.
        const bool indexChanges = oldTitle != atRest.title || oldText != text;
        // The old entry is deleted with the old values before the row changes, and added again
        // with the new ones after.
        if (indexChanges && !ftsDelete(q, num, oldTitle, oldText))
            return fromSql(q.lastError());
        if (!run(q,
                 QStringLiteral("UPDATE conversations SET title = ?, title_state = ?, created_at = ?, updated_at = ?, "
                                "message_count = ?, search_text = ?, record = ? WHERE num = ?"),
                 {atRest.title, state, created, updated, count, text, record, num}))
            return fromSql(q.lastError());
        if (indexChanges && !ftsInsert(q, num, atRest.title, text))
            return fromSql(q.lastError());
    } else {
        q.finish();
        if (!run(q,
                 QStringLiteral("INSERT INTO conversations (id, title, title_state, created_at, updated_at, "
                                "message_count, search_text, record) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {chat.id, atRest.title, state, created, updated, count, text, record}))
            return fromSql(q.lastError());
        // The new row's num is its rowid, which becomes the rowid of its index entry.
        const qint64 num = q.lastInsertId().toLongLong();
        if (!ftsInsert(q, num, atRest.title, text))
            return fromSql(q.lastError());
    }
    q.finish();
    // Every failing step above returns before the commit, so the Transaction's destructor undoes
    // the whole write.
    return t.commit();
}

HistoryResult<bool> HistoryDatabase::remove(const QString& id)
{
    if (!isOpen())
        return notOpen();
    QSqlDatabase& db = m_connection->db;
    Transaction t(db, m_inBatch);
    if (!t.begun())
        return fromSql(t.lastError());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q, QStringLiteral("SELECT num, title, search_text FROM conversations WHERE id = ?"), {id}))
        return fromSql(q.lastError());
    // An unknown id gives false, not an error; the untouched transaction is rolled back.
    if (!q.next())
        return false;
    const qint64 num = q.value(0).toLongLong();
    const QString title = q.value(1).toString();
    const QString text = q.value(2).toString();
    q.finish();
    // The index entry goes before its row, while the old title and text are still at hand.
    if (!ftsDelete(q, num, title, text) || !run(q, QStringLiteral("DELETE FROM conversations WHERE num = ?"), {num}))
        return fromSql(q.lastError());
    if (const auto error = t.commit())
        return *error;
    return true;
}

std::optional<HistoryError> HistoryDatabase::removeAll()
{
    if (!isOpen())
        return notOpen();
    // VACUUM cannot run inside an open transaction, so clearing everything is refused while a
    // batch runs.
    if (m_inBatch)
        return HistoryError{HistoryError::Kind::other, QStringLiteral("Saved conversations are being imported.")};
    QSqlDatabase& db = m_connection->db;
    {
        // The delete runs in a transaction of its own, committed before VACUUM, which needs none
        // to be open.
        Transaction t(db, false);
        if (!t.begun())
            return fromSql(t.lastError());
        QSqlQuery q(db);
        if (!exec(q, "DELETE FROM conversations") ||
            !exec(q, "INSERT INTO conversation_search(conversation_search) VALUES('delete-all')"))
            return fromSql(q.lastError());
        if (const auto error = t.commit())
            return error;
    }
    // Rewrites the file without the freed pages and empties the log, so the
    // deleted text is gone from the disk, not only from the list.
    QSqlQuery q(db);
    if (!exec(q, "VACUUM"))
        return fromSql(q.lastError());
    // TRUNCATE also cuts the log file to zero length, so the removed text is not left in it.
    if (!exec(q, "PRAGMA wal_checkpoint(TRUNCATE)"))
        return fromSql(q.lastError());
    return std::nullopt;
}

HistoryResult<QList<HistoryRow>> HistoryDatabase::listRows()
{
    if (!isOpen())
        return notOpen();
    QSqlQuery q(m_connection->db);
    q.setForwardOnly(true);
    // Every column here is in the conversations_list index, so the record and search text are
    // never read; newest activity comes first, and equal times are ordered by id.
    if (!exec(q, "SELECT id, title, title_state, created_at, updated_at, message_count FROM conversations "
                 "ORDER BY updated_at DESC, id"))
        return fromSql(q.lastError());
    QList<HistoryRow> rows;
    while (q.next()) {
        HistoryRow row;
        row.id = q.value(0).toString();
        row.title = q.value(1).toString();
        row.messageCount = q.value(5).toInt();
        row.titleState =
            titleStateFromString(q.value(2).toString()).value_or(Chat::deriveTitleState(row.title, row.messageCount));
        row.createdAt = fromReferenceSeconds(q.value(3).toDouble());
        row.updatedAt = fromReferenceSeconds(q.value(4).toDouble());
        rows.append(std::move(row));
    }
    // next stops on an error as well as at the end, so the query's error tells the two apart.
    if (q.lastError().isValid())
        return fromSql(q.lastError());
    return rows;
}

HistoryResult<bool> HistoryDatabase::contains(const QString& id)
{
    if (!isOpen())
        return notOpen();
    QSqlQuery q(m_connection->db);
    q.setForwardOnly(true);
    if (!run(q, QStringLiteral("SELECT 1 FROM conversations WHERE id = ?"), {id}))
        return fromSql(q.lastError());
    return q.next();
}

HistoryResult<Chat> HistoryDatabase::load(const QString& id)
{
    if (!isOpen())
        return notOpen();
    QSqlQuery q(m_connection->db);
    q.setForwardOnly(true);
    if (!run(q, QStringLiteral("SELECT record FROM conversations WHERE id = ?"), {id}))
        return fromSql(q.lastError());
    if (!q.next())
        return q.lastError().isValid() ? fromSql(q.lastError()) : HistoryError::notFound(id);
    const QByteArray json = q.value(0).toString().toUtf8();
    q.finish();
    try {
        Chat chat = HistoryRecord::decode(std::string_view(json.constData(), std::size_t(json.size())));
        // A record whose id differs from its row is reported as undecodable rather than returned
        // under the wrong id.
        if (chat.id != id)
            return HistoryError::undecodable(id, QStringLiteral("its record has the id %1").arg(chat.id));
        return HistoryRecord::settled(std::move(chat));
    } catch (const DecodingError& e) {
        // A record that fails to decode is reported for that id alone; the store stays open.
        return HistoryError::undecodable(id, QString::fromUtf8(e.what()));
    }
}

HistoryResult<QList<HistorySearchHit>> HistoryDatabase::search(const QString& text, int limit)
{
    if (!isOpen())
        return notOpen();
    const HistorySearchQuery query(text);
    QList<HistorySearchHit> hits;
    // An empty query or a limit of zero or less finds nothing without touching the database.
    if (query.isEmpty() || limit <= 0)
        return hits;
    QSqlQuery q(m_connection->db);
    q.setForwardOnly(true);
    // Ranked inside the index, so only the best rows are read.
    // The record only of a conversation with other versions: the message
    // a match is in matters only where it may not be shown.
    const QString sql =
        QStringLiteral("SELECT c.id, c.title, c.search_text,"
                       " CASE WHEN instr(c.record, '\"otherVersions\":') > 0 THEN c.record END FROM"
                       " (SELECT rowid AS num, rank FROM conversation_search WHERE conversation_search MATCH ?"
                       "  ORDER BY rank LIMIT ?) AS best"
                       " JOIN conversations AS c ON c.num = best.num ORDER BY best.rank");
    // The inner select ranks inside the index and keeps only the best limit rows; the join then
    // reads just those rows in rank order. The instr test passes the record only when its JSON
    // holds otherVersions, so withVersions decodes only those.
    if (!run(q, sql, {query.expression(), limit})) {
        // A query the index cannot take finds nothing; damage is reported.
        const HistoryError error = fromSql(q.lastError());
        // Other covers syntax the index rejects as well as busy and unknown errors; each of these
        // ends the search with no hits.
        if (error.kind == HistoryError::Kind::other)
            return hits;
        return error;
    }
    while (q.next()) {
        // The record column is null for a conversation without other versions, which toString
        // turns into an empty string.
        HistorySearchHit hit = withVersions(query, q.value(2).toString(), q.value(3).toString());
        hit.id = q.value(0).toString();
        hit.title = q.value(1).toString();
        hits.append(std::move(hit));
    }
    // An error part-way keeps the hits read so far unless it is one of the serious kinds.
    if (q.lastError().isValid() && fromSql(q.lastError()).kind != HistoryError::Kind::other)
        return fromSql(q.lastError());
    return hits;
}

std::optional<HistoryError> HistoryDatabase::beginBatch()
{
    if (!isOpen())
        return notOpen();
    // A second beginBatch joins the running batch; there is no count of nesting, so the first
    // commitBatch ends it.
    if (m_inBatch)
        return std::nullopt;
    QSqlQuery q(m_connection->db);
    // Every write until commitBatch runs inside this one transaction, each as a savepoint of its
    // own.
    if (!exec(q, "BEGIN IMMEDIATE"))
        return fromSql(q.lastError());
    m_inBatch = true;
    return std::nullopt;
}

std::optional<HistoryError> HistoryDatabase::commitBatch()
{
    if (!isOpen() || !m_inBatch)
        return std::nullopt;
    QSqlQuery q(m_connection->db);
    if (!exec(q, "COMMIT")) {
        const HistoryError error = fromSql(q.lastError());
        // A failed commit rolls the whole batch back and clears the flag, leaving the store as it
        // was before the batch.
        rollbackBatch();
        return error;
    }
    m_inBatch = false;
    return std::nullopt;
}

void HistoryDatabase::rollbackBatch()
{
    // Without an open batch the call does nothing.
    if (!isOpen() || !m_inBatch)
        return;
    QSqlQuery q(m_connection->db);
    exec(q, "ROLLBACK");
    m_inBatch = false;
}

}  // namespace quorvel
