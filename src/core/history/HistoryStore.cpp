/*
 * Runs every operation on the saved conversations on one worker thread, fed by a queue that the
 * store's own thread fills and the worker drains in order. Shared holds the queue with its mutex
 * and condition variable, the stop flag and the serials that let the worker skip saves and
 * searches already overtaken by newer ones. Worker owns the HistoryDatabase, opens it through
 * ready() before each task, and turns open and write outcomes into lastError updates and notices.
 * Results reach callers through post(), which runs a functor later in the thread the store object
 * belongs to. The destructor stops the worker only once the queue is empty.
 */
#include "history/HistoryStore.h"

#include "history/HistoryDatabase.h"

#include <QFile>
#include <QHash>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace quorvel {

// State both threads use; every field except searchSerial is read and written only while holding
// mutex.
struct HistoryStore::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
    // The newest save asked for per conversation; older ones still queued
    // are skipped.
    QHash<QString, quint64> latestSave;
    // Grows by one per save(), so a larger value is a later request; it starts at 0 and is
    // incremented first, so no save has serial 0.
    quint64 saveSerial = 0;
    // The worker's copy of m_searchSerial; atomic because search() stores it without taking the
    // mutex.
    std::atomic<quint64> searchSerial{0};
};

// Lives on the worker thread only.
struct HistoryStore::Worker {
    // Only builds the database object; ready() does the opening.
    Worker(HistoryStore* s, const QString& path) : store(s), db(path) {}

    HistoryStore* store;
    HistoryDatabase db;
    // Whether the current run of open failures has been announced; a successful open clears it so
    // a later failure is announced again.
    bool openFailureSaid = false;
    // The error of the last failed open, handed back by unavailable() until an open succeeds.
    std::optional<HistoryError> openFailure;
    // The kind of the last failed write; a new notice goes out only when this kind changes.
    std::optional<HistoryError::Kind> writeFailure;

    // Opens the store when it is not open (again after a failure, so a disk
    // that has room again is used again).
    bool ready()
    {
        if (db.isOpen())
            return true;
        auto opened = db.open();
        if (!opened.ok()) {
            const HistoryError error = opened.error();
            openFailure = error;
            // Only the first failure in a row is announced; each one still updates lastError.
            const bool say = !openFailureSaid;
            openFailureSaid = true;
            // The error is captured by value because the lambda runs later, in the store's thread,
            // while the worker goes on.
            store->post([s = store, error, say] {
                s->setLastError(error);
                if (say)
                    emit s->notice(error.description);
            });
            return false;
        }
        openFailureSaid = false;
        openFailure.reset();
        // A non-empty set-aside path means the database moved an unreadable file away and started
        // empty.
        if (!opened.value().setAsidePath.isEmpty()) {
            const QString aside = opened.value().setAsidePath;
            store->post([s = store, aside] {
                emit s->storeReplaced(aside);
                emit s->notice(kFreshStoreNotice);
            });
        }
        return true;
    }

    // The error to hand back when the store could not be opened.
    HistoryError unavailable() const
    {
        // Fallback when no open failure has been recorded.
        return openFailure.value_or(
            HistoryError{HistoryError::Kind::unavailable, QStringLiteral("Saved conversations are not available.")});
    }

    // Success after a failure clears lastError; each failure sets it, but notice fires only when
    // the kind differs from the previous failure's, so two full-disk failures in a row give one
    // notice and a later read-only failure gives another.
    void wrote(const std::optional<HistoryError>& error)
    {
        if (!error) {
            if (writeFailure) {
                writeFailure.reset();
                store->post([s = store] { s->setLastError(std::nullopt); });
            }
            return;
        }
        const bool say = writeFailure != error->kind;
        writeFailure = error->kind;
        store->post([s = store, e = *error, say] {
            s->setLastError(e);
            if (say)
                emit s->notice(e.description);
        });
    }
};

HistoryStore::HistoryStore(QString path, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_shared(std::make_shared<Shared>())
{
    // The thread keeps its own shared_ptr to Shared and a copy of the path.
    m_thread = QThread::create([shared = m_shared, store = this, path = m_path] {
        Worker worker(store, path);
        // Opening at once makes a set-aside or open failure known before any task; a failed open
        // is retried before each task.
        worker.ready();
        for (;;) {
            Task task;
            {
                std::unique_lock lock(shared->mutex);
                shared->wake.wait(lock, [&] { return shared->stopping || !shared->tasks.empty(); });
                // Empty after waking only when stopping: tasks still queued when the stop is asked
                // for are all run before the loop ends.
                if (shared->tasks.empty())
                    break;  // stopping, and everything asked for is done
                task = std::move(shared->tasks.front());
                shared->tasks.pop_front();
            }
            // Run outside the lock so the store can keep queuing while a task works.
            task(worker);
        }
    });
    m_thread->setObjectName(QStringLiteral("quorvel-history"));
    m_thread->start();
}

HistoryStore::~HistoryStore()
{
    {
        std::lock_guard lock(m_shared->mutex);
        // Set under the lock so the worker cannot check the predicate and miss this wake-up.
        m_shared->stopping = true;
    }
    m_shared->wake.notify_one();
    // Blocks until every queued task, including pending saves, has run.
    m_thread->wait();
    delete m_thread;
}

void HistoryStore::enqueue(Task task)
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->tasks.push_back(std::move(task));
    }
    m_shared->wake.notify_one();
}

void HistoryStore::post(std::function<void()> onMainThread)
{
    QMetaObject::invokeMethod(this, std::move(onMainThread), Qt::QueuedConnection);
}

void HistoryStore::setLastError(const std::optional<HistoryError>& error)
{
    m_lastError = error;
}

void HistoryStore::save(const Chat& chat)
{
    // After closeAndDeleteFiles nothing more is queued; a conversation without an id is never
    // written.
    if (m_closed || chat.id.isEmpty())
        return;
    // The change time is when save() was called, not when the worker writes it.
    const QDateTime updatedAt = QDateTime::currentDateTimeUtc();
    quint64 serial = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        // Serial and queue entry change under one lock: for two saves of chat A, serials 1 and 2,
        // task 1 finds 2 in latestSave and skips, task 2 writes.
        serial = ++m_shared->saveSerial;
        m_shared->latestSave.insert(chat.id, serial);
        // Pushed directly rather than through enqueue because the mutex is already held.
        m_shared->tasks.push_back([chat, updatedAt, serial, shared = m_shared.get()](Worker& w) {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->latestSave.value(chat.id) != serial)
                    return;  // a newer save of this conversation follows
            }
            // When the store cannot be opened the save is dropped; ready() has already reported
            // why.
            if (w.ready())
                w.wrote(w.db.save(chat, updatedAt));
            std::lock_guard lock(shared->mutex);
            // The entry is removed only if no newer save of it was queued meanwhile, which keeps
            // latestSave from growing.
            if (shared->latestSave.value(chat.id) == serial)
                shared->latestSave.remove(chat.id);
        });
    }
    m_shared->wake.notify_one();
}

void HistoryStore::rename(const QString& id, const QString& title, Chat::TitleState state)
{
    if (m_closed || id.isEmpty())
        return;
    const QDateTime updatedAt = QDateTime::currentDateTimeUtc();
    // Reading the record on the worker puts this after every save of it queued earlier.
    enqueue([id, title, state, updatedAt](Worker& w) {
        if (!w.ready())
            return;
        auto chat = w.db.load(id);
        if (!chat.ok()) {
            // Gone meanwhile, or unreadable: nothing to rename.
            if (chat.error().kind != HistoryError::Kind::notFound &&
                chat.error().kind != HistoryError::Kind::undecodable)
                w.wrote(chat.error());
            return;
        }
        chat.value().title = title;
        chat.value().titleState = state;
        w.wrote(w.db.save(chat.value(), updatedAt));
    });
}

void HistoryStore::remove(const QString& id, DoneCallback done)
{
    if (m_closed)
        return;
    {
        // A save of it still waiting would bring it back.
        std::lock_guard lock(m_shared->mutex);
        // With the entry gone, a queued save reads 0 from latestSave, which no serial equals, so
        // it skips.
        m_shared->latestSave.remove(id);
    }
    enqueue([id, done = std::move(done)](Worker& w) {
        std::optional<HistoryError> error;
        if (!w.ready()) {
            // The open failure goes to done only; ready() has already set lastError.
            error = w.unavailable();
        } else {
            const auto removed = w.db.remove(id);
            if (!removed.ok())
                error = removed.error();
            w.wrote(error);
        }
        if (done)
            w.store->post([done, error] { done(error); });
    });
}

void HistoryStore::removeAll(DoneCallback done)
{
    if (m_closed)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        // Every queued save is made to skip, for the same reason as in remove().
        m_shared->latestSave.clear();
    }
    enqueue([done = std::move(done)](Worker& w) {
        std::optional<HistoryError> error = w.ready() ? w.db.removeAll() : std::optional(w.unavailable());
        // Skipped when the store is not open, since ready() already reported that failure.
        if (w.db.isOpen())
            w.wrote(error);
        if (done)
            w.store->post([done, error] { done(error); });
    });
}

void HistoryStore::listRows(RowsCallback done)
{
    if (m_closed)
        return;
    enqueue([done = std::move(done)](Worker& w) {
        HistoryResult<QList<HistoryRow>> rows = w.ready() ? w.db.listRows() : w.unavailable();
        w.store->post([done, rows = std::move(rows)] { done(rows); });
    });
}

void HistoryStore::load(const QString& id, ChatCallback done)
{
    if (m_closed)
        return;
    enqueue([id, done = std::move(done)](Worker& w) {
        HistoryResult<Chat> chat = w.ready() ? w.db.load(id) : w.unavailable();
        w.store->post([done, chat = std::move(chat)] { done(chat); });
    });
}

void HistoryStore::search(const QString& text, SearchCallback done, int limit)
{
    if (m_closed)
        return;
    const quint64 serial = ++m_searchSerial;
    m_shared->searchSerial.store(serial);
    enqueue([text, serial, limit, done = std::move(done), shared = m_shared.get()](Worker& w) {
        // A newer search was asked for before this one started, so it is not run.
        if (shared->searchSerial.load() != serial)
            return;  // the person has typed on
        HistoryResult<QList<HistorySearchHit>> hits = w.ready() ? w.db.search(text, limit) : w.unavailable();
        HistoryStore* store = w.store;
        store->post([store, text, serial, done, hits = std::move(hits)] {
            // Checked again in the store's thread: a search already running when a newer one was
            // asked for reaches no callback.
            if (store->m_searchSerial == serial)
                done(text, hits);
        });
    });
}

void HistoryStore::flush()
{
    if (m_closed)
        return;
    std::promise<void> done;
    // Tasks run in order, so this one runs only after every earlier task; the promise lives on
    // this stack frame, which stays until the wait returns.
    enqueue([&done](Worker&) { done.set_value(); });
    done.get_future().wait();
}

std::optional<HistoryError> HistoryStore::closeAndDeleteFiles()
{
    if (m_closed)
        return std::nullopt;
    // Set before queuing so nothing new is accepted; tasks already queued still run first.
    m_closed = true;
    std::promise<std::optional<HistoryError>> result;
    enqueue([&result](Worker& w) {
        // Closed first so the files are no longer held; then the database file and the write-ahead
        // log and shared-memory files SQLite keeps beside it are deleted.
        w.db.close();
        const QString path = w.db.path();
        std::optional<HistoryError> error;
        for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
            // A failure does not stop the loop; the error names the last file that could not be
            // removed.
            if (QFile::exists(file) && !QFile::remove(file))
                error = HistoryError{HistoryError::Kind::readOnly,
                                     QStringLiteral("Saved conversations could not be deleted: %1 stays.").arg(file)};
        }
        result.set_value(error);
    });
    return result.get_future().get();
}

}  // namespace quorvel
