/*
 * Keeps a chat controller's conversations in a lazily opened history store while the saveHistory
 * setting is on. attach connects to the controller, whose at-rest, deleted, load and answering
 * signals lead to storeChat, forgetChat, load and followAnswers, and it lists the saved rows
 * through restore. followSetting reacts to the setting, and followAnswers runs a timer that saves
 * answers still arriving. The store's notices and any export failure become the single notice
 * sentence. Export and the other-versions check use the chat in memory, reading it from the store
 * first when its messages are not loaded.
 */
#include "conversation/ChatHistoryKeeper.h"

#include "config/SettingsManager.h"
#include "conversation/ChatViewModel.h"
#include "history/HistoryExport.h"
#include "history/HistoryRecord.h"
#include "history/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorvel {

namespace {
// Only "json" gives a json extension; every other format, markdownAllVersions included, gives md.
QString extensionOf(const QString& format)
{
    return format == QLatin1String("json") ? QStringLiteral("json") : QStringLiteral("md");
}

// One trailing period is dropped so the sentence ends with exactly one: "Disk full." becomes "The
// conversation could not be exported: Disk full."
QString exportFailure(const QString& reason)
{
    QString text = reason.trimmed();
    if (text.endsWith(u'.'))
        text.chop(1);
    return QStringLiteral("The conversation could not be exported: %1.").arg(text);
}
}  // namespace

// m_wasSaving starts from the setting, so followSetting reacts only to a later change.
ChatHistoryKeeper::ChatHistoryKeeper(SettingsManager& settings, QString databasePath, QObject* parent)
    : QObject(parent), m_settings(settings), m_path(std::move(databasePath)), m_wasSaving(settings.saveHistory())
{
    connect(&m_settings, &SettingsManager::saveHistoryChanged, this, &ChatHistoryKeeper::followSetting);
    // The interval is set here, but the timer runs only once followAnswers starts it.
    m_arrivingSaves.setInterval(kArrivingSaveIntervalMs);
    connect(&m_arrivingSaves, &QTimer::timeout, this, &ChatHistoryKeeper::saveArrivingAnswers);
}

ChatHistoryKeeper::~ChatHistoryKeeper()
{
    if (m_controller && m_controller->history() == this)
        m_controller->setHistory(nullptr);
    // The store's destructor makes the writes still queued.
    m_store.reset();
}

bool ChatHistoryKeeper::isSaving() const
{
    return m_settings.saveHistory();
}

void ChatHistoryKeeper::attach(ChatViewModel* controller)
{
    // Attaching the same controller again returns early, so its signals are never connected twice.
    if (m_controller == controller)
        return;
    if (m_controller) {
        // The previous controller's signals stop reaching this keeper, and that controller forgets
        // the keeper only if it still points at it.
        m_controller->disconnect(this);
        if (m_controller->history() == this)
            m_controller->setHistory(nullptr);
    }
    m_controller = controller;
    if (!controller) {
        followAnswers();
        return;
    }
    controller->setHistory(this);
    connect(controller, &ChatViewModel::chatAtRest, this, &ChatHistoryKeeper::storeChat);
    connect(controller, &ChatViewModel::chatDeleted, this, &ChatHistoryKeeper::forgetChat);
    connect(controller, &ChatViewModel::chatLoadRequested, this, &ChatHistoryKeeper::load);
    connect(controller, &ChatViewModel::answeringChanged, this, &ChatHistoryKeeper::followAnswers);
    if (isSaving())
        restore();
    followAnswers();
}

void ChatHistoryKeeper::followAnswers()
{
    if (m_controller && m_controller->runningGenerations() > 0 && isSaving()) {
        // The isActive check keeps a running timer from being restarted, which would push its next
        // tick back each time answering changes.
        if (!m_arrivingSaves.isActive())
            m_arrivingSaves.start();
    } else {
        m_arrivingSaves.stop();
    }
}

void ChatHistoryKeeper::saveArrivingAnswers()
{
    if (!isSaving() || !m_controller)
        return;
    // Only conversations being answered that already have messages are written, each as it stands.
    for (const Chat& chat : m_controller->chats())
        if (m_controller->isAnswering(chat.id) && !chat.messages.isEmpty())
            openStore().save(chat);
}

void ChatHistoryKeeper::followSetting()
{
    const bool saving = isSaving();
    // Only a change from the last seen value counts, so savingChanged is emitted once per real
    // change.
    if (saving == m_wasSaving)
        return;
    m_wasSaving = saving;
    emit savingChanged();
    followAnswers();
    // Turning saving off stops the timer but leaves an already open store open.
    if (!saving || !m_controller)
        return;
    // Everything with messages is kept from now on, and what was kept
    // before (a file left when saving stopped) is listed again.
    HistoryStore& store = openStore();
    for (const Chat& chat : m_controller->chats())
        if (!chat.messages.isEmpty())
            store.save(chat);
    restore();
}

HistoryStore& ChatHistoryKeeper::openStore()
{
    // The store is created on first use only, so its notice signal is connected once per store.
    if (!m_store) {
        m_store = std::make_unique<HistoryStore>(m_path);
        connect(m_store.get(), &HistoryStore::notice, this, &ChatHistoryKeeper::showNotice);
    }
    return *m_store;
}

void ChatHistoryKeeper::restore()
{
    if (!m_controller)
        return;
    openStore().listRows([this](const HistoryResult<QList<HistoryRow>>& rows) {
        if (!rows.ok()) {
            showNotice(rows.error().description);
            return;
        }
        // The controller is checked again because it can be gone by the time the rows arrive.
        if (!m_controller)
            return;
        QList<Chat> chats;
        chats.reserve(rows.value().size());
        for (const HistoryRow& row : rows.value()) {
            Chat chat;
            chat.id = row.id;
            chat.title = row.title;
            chat.titleState = row.titleState;
            chat.createdAt = row.createdAt;
            chat.storedMessageCount = row.messageCount;
            chat.storedLastActivity = row.updatedAt;
            chats.append(std::move(chat));
        }
        // Restored chats carry the row's counts and times but no messages.
        m_controller->addRestoredChats(chats);
    });
}

void ChatHistoryKeeper::storeChat(const Chat& chat)
{
    if (!isSaving())
        return;
    if (chat.needsLoading()) {
        // Renamed before it was opened: its messages are only in the store.
        openStore().rename(chat.id, chat.title, chat.titleState);
        return;
    }
    if (chat.messages.isEmpty())
        return;  // a conversation nobody wrote in yet is not kept
    openStore().save(chat);
}

void ChatHistoryKeeper::forgetChat(const QString& chatId)
{
    if (isSaving() && m_store)
        m_store->remove(chatId);
}

void ChatHistoryKeeper::load(const QString& chatId)
{
    // A conversation already being read is not asked for twice.
    if (m_loading.contains(chatId))
        return;
    if (!m_store) {
        if (m_controller)
            m_controller->restoredChatFailed(chatId);
        return;
    }
    m_loading.insert(chatId);
    m_store->load(chatId, [this, chatId](const HistoryResult<Chat>& chat) {
        // The id leaves the set before anything else, so a later request can try again even when
        // this one failed or the controller is gone.
        m_loading.remove(chatId);
        if (!m_controller)
            return;
        if (chat.ok()) {
            m_controller->restoredChatLoaded(chat.value());
        } else {
            showNotice(chat.error().description);
            m_controller->restoredChatFailed(chatId);
        }
    });
}

void ChatHistoryKeeper::startSaving()
{
    m_settings.setSaveHistory(true);
}

void ChatHistoryKeeper::stopSaving(bool deleteSaved)
{
    m_settings.setSaveHistory(false);
    if (deleteSaved)
        deleteFiles();
}

void ChatHistoryKeeper::deleteSaved()
{
    deleteFiles();
}

void ChatHistoryKeeper::deleteFiles()
{
    std::optional<HistoryError> error;
    // An open store closes and deletes its own files, and the set of pending reads is emptied
    // along with it.
    if (m_store) {
        error = m_store->closeAndDeleteFiles();
        m_store.reset();
        m_loading.clear();
    } else {
        // Without a store, the database file and its -wal and -shm companions are removed
        // directly; when several fail, the notice names the last one.
        for (const QString& file : {m_path, m_path + QStringLiteral("-wal"), m_path + QStringLiteral("-shm")})
            if (QFile::exists(file) && !QFile::remove(file))
                error = HistoryError{HistoryError::Kind::readOnly,
                                     QStringLiteral("Saved conversations could not be deleted: %1 stays.").arg(file)};
    }
    // Their messages went with the file.
    if (m_controller)
        m_controller->dropUnreadChats();
    if (error)
        showNotice(error->description);
}

void ChatHistoryKeeper::showNotice(const QString& sentence)
{
    // Empty sentences and a repeat of the current notice emit nothing.
    if (sentence.isEmpty() || sentence == m_notice)
        return;
    m_notice = sentence;
    emit noticeChanged();
}

void ChatHistoryKeeper::dismissNotice()
{
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    emit noticeChanged();
}

void ChatHistoryKeeper::search(const QString& text, SearchCallback done)
{
    // With no store, the empty answer comes back at once; a failed search also gives an empty
    // list.
    if (!m_store) {
        done(text, {});
        return;
    }
    m_store->search(text,
                    [done = std::move(done)](const QString& typed, const HistoryResult<QList<HistorySearchHit>>& hits) {
                        // The typed text is handed back with the hits so the caller can tell which
                        // search they answer.
                        done(typed, hits.ok() ? hits.value() : QList<HistorySearchHit>());
                    });
}

const Chat* ChatHistoryKeeper::listed(const QString& chatId) const
{
    if (!m_controller)
        return nullptr;
    for (const Chat& chat : m_controller->chats())
        if (chat.id == chatId)
            return &chat;
    return nullptr;
}

QString ChatHistoryKeeper::suggestedFileName(const QString& chatId, const QString& format) const
{
    const Chat* chat = listed(chatId);
    // An unlisted id still gets a name, made from an empty Chat.
    return HistoryExport::suggestedFileName(chat ? *chat : Chat(), extensionOf(format));
}

QUrl ChatHistoryKeeper::suggestedFileUrl(const QString& chatId, const QString& format) const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents location is unknown or missing.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(QDir(folder).filePath(suggestedFileName(chatId, format)));
}

std::optional<QString> ChatHistoryKeeper::writeExport(const Chat& chat, const QString& format, const QString& path)
{
    const Chat atRest = HistoryRecord::settled(chat);
    QByteArray bytes;
    if (format == QLatin1String("json")) {
        bytes = HistoryExport::toJson(atRest);
    } else {
        const auto versions = format == QLatin1String("markdownAllVersions") ? HistoryExport::Versions::all
                                                                             : HistoryExport::Versions::shown;
        bytes = HistoryExport::toMarkdown(atRest, versions).toUtf8();
        if (!bytes.endsWith('\n'))
            bytes += '\n';
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

void ChatHistoryKeeper::exportChat(const QString& chatId, const QString& format, const QUrl& file)
{
    // A file URL gives its local path, and a URL with no scheme is taken as a path as written; any
    // other scheme, such as https, gives an empty path and is refused.
    const QString path = file.isLocalFile()        ? file.toLocalFile()
                         : file.scheme().isEmpty() ? file.toString()
                                                   : QString();
    if (path.isEmpty()) {
        showNotice(exportFailure(QStringLiteral("only files on this computer can be written")));
        return;
    }
    // Format and path are copied into the lambda so it can still write after an asynchronous load.
    auto write = [this, format, path](const Chat& chat) {
        if (const auto error = writeExport(chat, format, path))
            showNotice(exportFailure(*error));
        else
            emit exported(path);
    };
    const Chat* chat = listed(chatId);
    if (!chat) {
        showNotice(exportFailure(QStringLiteral("it is no longer listed")));
        return;
    }
    // A conversation whose messages are in memory is written at once; otherwise they are read from
    // the store first.
    if (!chat->needsLoading()) {
        write(*chat);
        return;
    }
    if (!m_store) {
        showNotice(exportFailure(QStringLiteral("its saved messages are gone")));
        return;
    }
    m_store->load(chatId, [this, write](const HistoryResult<Chat>& loaded) {
        if (loaded.ok())
            write(loaded.value());
        else
            showNotice(loaded.error().description);
    });
}

void ChatHistoryKeeper::checkOtherVersions(const QString& chatId)
{
    const Chat* chat = listed(chatId);
    if (!chat)
        return;
    // With the messages in memory, or no store to read from, the answer comes from the listed
    // conversation.
    if (!chat->needsLoading() || !m_store) {
        emit otherVersionsChecked(chatId, !chat->otherVersions.isEmpty());
        return;
    }
    // The QPointer lets the callback drop the answer if the keeper is destroyed before the read
    // ends.
    QPointer<ChatHistoryKeeper> self(this);
    m_store->load(chatId, [self, chatId](const HistoryResult<Chat>& loaded) {
        if (self && loaded.ok())
            emit self->otherVersionsChecked(chatId, !loaded.value().otherVersions.isEmpty());
    });
}

void ChatHistoryKeeper::finishWrites()
{
    if (!m_store)
        return;
    m_arrivingSaves.stop();
    saveArrivingAnswers();
    m_store->flush();
}

}  // namespace quorvel
