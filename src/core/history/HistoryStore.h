#pragma once

#include "history/HistoryDatabase.h"
#include "history/HistoryResult.h"
#include "history/HistoryRow.h"
#include "history/HistorySearchHit.h"
#include "models/Chat.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace quorvel {

// The saved conversations as the app uses them from its main thread. A
// worker thread of its own owns the database; the main thread only hands
// records over and gets results back, on the main thread, through the
// callbacks (never after the store is gone).
//
// Writes run in the order they were asked for; of several saves of one
// conversation still waiting, only the last is written. A newer search
// replaces an older one that has not started. flush() waits for the writes
// asked for so far (quit does it too, through the destructor).
class HistoryStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kFreshStoreNotice =
        QStringLiteral("Saved conversations could not be read; a fresh store was started.");

    using RowsCallback = std::function<void(const HistoryResult<QList<HistoryRow>>&)>;
    using ChatCallback = std::function<void(const HistoryResult<Chat>&)>;
    using SearchCallback = std::function<void(const QString& text, const HistoryResult<QList<HistorySearchHit>>&)>;
    using DoneCallback = std::function<void(const std::optional<HistoryError>&)>;

    // Starts the worker, which opens (or creates) the file at once.
    explicit HistoryStore(QString path, QObject* parent = nullptr);
    ~HistoryStore() override;

    const QString& path() const { return m_path; }

    // Hands the conversation over to be stored as it is now; the time of
    // the change is taken here.
    void save(const Chat& chat);
    // A new title for a stored conversation whose messages the caller does
    // not hold (one listed but not read back): the record is read, changed
    // and written on the store's thread.
    void rename(const QString& id, const QString& title, Chat::TitleState state);
    void remove(const QString& id, DoneCallback done = {});
    void removeAll(DoneCallback done = {});
    void listRows(RowsCallback done);
    void load(const QString& id, ChatCallback done);
    // At most limit hits, best first; an empty list for text with nothing
    // searchable (the whole list is the caller's to show then).
    void search(const QString& text, SearchCallback done, int limit = HistoryDatabase::kDefaultSearchLimit);

    // Blocks until every write asked for so far has been made.
    void flush();
    // Writes what is queued, closes the store and deletes its files; the
    // store does nothing afterwards.
    std::optional<HistoryError> closeAndDeleteFiles();

    // The last failure of the store (opening or writing), until a write
    // succeeds again.
    const std::optional<HistoryError>& lastError() const { return m_lastError; }

signals:
    // A damaged file was moved to setAsidePath and a fresh store started;
    // notice() carries kFreshStoreNotice.
    void storeReplaced(const QString& setAsidePath);
    // One sentence for the window: the store could not be opened, or writes
    // started failing (a full or read-only disk). Said once per failure,
    // not once per write.
    void notice(const QString& sentence);

private:
    struct Shared;
    struct Worker;
    using Task = std::function<void(Worker&)>;
    void enqueue(Task task);
    void post(std::function<void()> onMainThread);
    void setLastError(const std::optional<HistoryError>& error);

    QString m_path;
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    std::optional<HistoryError> m_lastError;
    quint64 m_searchSerial = 0;
    bool m_closed = false;
};

}  // namespace quorvel
