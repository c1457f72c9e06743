#pragma once

#include "history/HistorySearchHit.h"
#include "models/Chat.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class ChatViewModel;
class HistoryStore;
class SettingsManager;

// The saved conversations of one controller. While the saveHistory setting
// is on, each conversation is handed to the store whenever the controller
// says it is at rest, deletions follow, and at start the saved ones are
// listed (rows only; a conversation's messages are read when it is opened).
// While it is off nothing is opened, written or created. Export writes a
// conversation to a file either way.
//
// Main thread only; the store does its work on a thread of its own.
class ChatHistoryKeeper : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)
    // One sentence for the window (a damaged store set aside, a full disk,
    // an export that failed), or "".
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    ChatHistoryKeeper(SettingsManager& settings, QString databasePath, QObject* parent = nullptr);
    // Waits for the writes asked for so far.
    ~ChatHistoryKeeper() override;

    // Follows the controller from now on and, with saving on, lists the
    // saved conversations in it.
    void attach(ChatViewModel* controller);
    ChatViewModel* controller() const { return m_controller; }

    bool isSaving() const;
    const QString& notice() const { return m_notice; }
    const QString& databasePath() const { return m_path; }
    // The store while one is open (saving on, or kept open for reading after
    // saving stopped), otherwise nullptr.
    HistoryStore* store() const { return m_store.get(); }

    // Turns saving on: every conversation with messages is stored and the
    // saved ones not listed yet are listed.
    Q_INVOKABLE void startSaving();
    // Turns saving off. With deleteSaved the store is closed and its files
    // deleted; otherwise they stay as they are, and conversations listed
    // from them can still be opened.
    Q_INVOKABLE void stopSaving(bool deleteSaved);
    // Deletes the saved conversations (saving stays as it is); those listed
    // but never opened leave the list with them.
    Q_INVOKABLE void deleteSaved();
    Q_INVOKABLE void dismissNotice();
    void showNotice(const QString& sentence);

    // Saved conversations matching what was typed, best first; none when
    // nothing is saved. Only the answer to the latest search arrives.
    using SearchCallback = std::function<void(const QString& text, const QList<HistorySearchHit>& hits)>;
    void search(const QString& text, SearchCallback done);

    // "markdown", "markdownAllVersions" (every version, not only the shown
    // path) or "json".
    Q_INVOKABLE QString suggestedFileName(const QString& chatId, const QString& format) const;
    // That name in the user's documents folder.
    Q_INVOKABLE QUrl suggestedFileUrl(const QString& chatId, const QString& format) const;
    // Writes the whole conversation (read first when its messages are not
    // in memory); a failure becomes the notice.
    Q_INVOKABLE void exportChat(const QString& chatId, const QString& format, const QUrl& file);
    // Answers with otherVersionsChecked whether the conversation has versions
    // besides its shown path (read first when its messages are not in memory).
    Q_INVOKABLE void checkOtherVersions(const QString& chatId);
    // The error's sentence, or nothing when the file was written.
    static std::optional<QString> writeExport(const Chat& chat, const QString& format, const QString& path);

    // A normal quit: answers still arriving are kept as they stand, then
    // every write asked for is made.
    void finishWrites();

    // While answers arrive, each is kept as it stands this often, so that a
    // crash loses no more of it than this; read back, such an answer is
    // marked interrupted. Only answers are kept this way: a conversation
    // otherwise waits for rest.
    static constexpr int kArrivingSaveIntervalMs = 5000;
    // Keeps every answer arriving now as it stands (the timer's step).
    void saveArrivingAnswers();

signals:
    void savingChanged();
    void noticeChanged();
    // An export reached its file.
    void exported(const QString& path);
    void otherVersionsChecked(const QString& chatId, bool hasOtherVersions);

private:
    void followSetting();
    HistoryStore& openStore();
    void restore();
    void storeChat(const Chat& chat);
    void forgetChat(const QString& chatId);
    void load(const QString& chatId);
    void deleteFiles();
    void followAnswers();
    const Chat* listed(const QString& chatId) const;

    SettingsManager& m_settings;
    QString m_path;
    QPointer<ChatViewModel> m_controller;
    std::unique_ptr<HistoryStore> m_store;
    // Conversations whose messages are being read.
    QSet<QString> m_loading;
    QString m_notice;
    QTimer m_arrivingSaves;
    bool m_wasSaving = false;
};

}  // namespace quorvel
