#pragma once

#include "conversation/ChatHistoryKeeper.h"
#include "models/Chat.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace quorvel {

class AppConfig;
class BackgroundActivity;
class Clock;
class GenerationTask;
class Haptics;
class OpenAI;
class PreferenceStore;
class SettingsManager;
class ThinkingSummaryService;
class TitleGenerator;

// The conversation controller: the conversation list, the current
// conversation, the service client, the running generation and the
// attachments waiting to be sent. Main thread only. Views read its published
// state and call its operations; they never change records themselves.
class ChatViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString thinkingSummary READ thinkingSummary NOTIFY thinkingSummaryChanged)
    Q_PROPERTY(QString webSearchSummary READ webSearchSummary NOTIFY webSearchSummaryChanged)
    Q_PROPERTY(bool shouldFocusInput READ shouldFocusInput WRITE setShouldFocusInput NOTIFY shouldFocusInputChanged)
    Q_PROPERTY(bool isScrollInteractionActive READ isScrollInteractionActive WRITE setIsScrollInteractionActive NOTIFY
                   isScrollInteractionActiveChanged)
    Q_PROPERTY(bool isAtBottom READ isAtBottom WRITE setIsAtBottom NOTIFY isAtBottomChanged)
    // Set by the message list: whether the end of the answer arriving on
    // screen is where the user can see it. While it is not, nothing on
    // screen would show its new words, and they are taken and shown only
    // every GenerationTask::kOutOfViewIntervalMs. True again for another
    // conversation.
    Q_PROPERTY(bool answerEndInView READ answerEndInView WRITE setAnswerEndInView NOTIFY answerEndInViewChanged)
    Q_PROPERTY(QString scrollToBottomTrigger READ scrollToBottomTrigger NOTIFY scrollToBottomTriggerChanged)
    Q_PROPERTY(
        QString scrollToUserMessageTrigger READ scrollToUserMessageTrigger NOTIFY scrollToUserMessageTriggerChanged)
    Q_PROPERTY(
        bool isWebSearchEnabled READ isWebSearchEnabled WRITE setIsWebSearchEnabled NOTIFY isWebSearchEnabledChanged)
    Q_PROPERTY(int imageViewerIndex READ imageViewerIndex WRITE setImageViewerIndex NOTIFY imageViewerChanged)
    Q_PROPERTY(bool showImageViewer READ showImageViewer WRITE setShowImageViewer NOTIFY imageViewerChanged)
    Q_PROPERTY(QVariant editRequestedForMessageIndex READ editRequestedForMessageIndexVariant WRITE
                   setEditRequestedForMessageIndexVariant NOTIFY editRequestedForMessageIndexChanged)
    Q_PROPERTY(QString currentModelId READ currentModelId NOTIFY currentModelChanged)
    Q_PROPERTY(QString currentModelName READ currentModelName NOTIFY currentModelChanged)
    Q_PROPERTY(bool currentModelIsMultimodal READ currentModelIsMultimodal NOTIFY currentModelChanged)
    Q_PROPERTY(bool isProcessingAttachment READ isProcessingAttachment NOTIFY isProcessingAttachmentChanged)
    Q_PROPERTY(
        QString attachmentError READ attachmentErrorText WRITE setAttachmentErrorText NOTIFY attachmentErrorChanged)
    // Told apart from currentChatChanged, which every streamed refresh of the
    // answer on screen emits: views that only follow which conversation is
    // shown (or its title) are not woken by each word.
    Q_PROPERTY(QString currentChatId READ currentChatId NOTIFY currentChatIdChanged)
    Q_PROPERTY(QString currentChatTitle READ currentChatTitle NOTIFY currentChatTitleChanged)
    Q_PROPERTY(bool currentChatHasMessages READ currentChatHasMessages NOTIFY currentChatHasMessagesChanged)
    Q_PROPERTY(QString currentServiceId READ currentServiceId NOTIFY currentServiceChanged)
    Q_PROPERTY(QString currentServiceName READ currentServiceName NOTIFY currentServiceChanged)
    Q_PROPERTY(bool isWebSearchAvailable READ isWebSearchAvailable NOTIFY currentServiceChanged)
    // The conversation on screen has messages and its service is not set up
    // here (removed, or never known: imported): nothing is sent until the
    // user continues it with the current service.
    Q_PROPERTY(bool isChatServiceMissing READ isChatServiceMissing NOTIFY currentServiceChanged)
    // The service new conversations get (the settings' current one).
    Q_PROPERTY(QString newChatServiceName READ newChatServiceName NOTIFY currentServiceChanged)
    // The saved conversations, when the app keeps any (null otherwise).
    Q_PROPERTY(quorvel::ChatHistoryKeeper* history READ history NOTIFY historyChanged)

public:
    static constexpr qint64 kRefreshIntervalMs = 33;
    static constexpr qint64 kClientRetryDelayMs = 2000;
    static inline const QString kBackgroundTaskName = QStringLiteral("CompleteStreamingResponse");

    // The platform facilities and shared objects the controller uses.
    struct Environment {
        AppConfig* config = nullptr;
        SettingsManager* settings = nullptr;
        Clock* clock = nullptr;
        Haptics* haptics = nullptr;
        BackgroundActivity* background = nullptr;
        PreferenceStore* preferences = nullptr;
        ThinkingSummaryService* summary = nullptr;
        // The process-wide objects.
        static Environment shared();
    };

    explicit ChatViewModel(QObject* parent = nullptr);
    explicit ChatViewModel(Environment environment, QObject* parent = nullptr);
    ~ChatViewModel() override;

    // --- published state
    const QList<Chat>& chats() const { return m_chats; }
    const std::optional<Chat>& currentChat() const { return m_currentChat; }
    bool currentChatHasMessages() const { return m_currentChat && !m_currentChat->messages.isEmpty(); }
    const QList<Message>& messages() const;
    bool isLoading() const { return m_isLoading; }
    const QString& thinkingSummary() const { return m_thinkingSummary; }
    const QString& webSearchSummary() const { return m_webSearchSummary; }
    bool shouldFocusInput() const { return m_shouldFocusInput; }
    void setShouldFocusInput(bool value);
    bool isScrollInteractionActive() const { return m_isScrollInteractionActive; }
    void setIsScrollInteractionActive(bool value);
    bool isAtBottom() const { return m_isAtBottom; }
    void setIsAtBottom(bool value);
    bool answerEndInView() const { return m_answerEndInView; }
    void setAnswerEndInView(bool value);
    const QString& scrollToBottomTrigger() const { return m_scrollToBottomTrigger; }
    const QString& scrollToUserMessageTrigger() const { return m_scrollToUserMessageTrigger; }
    bool isWebSearchEnabled() const { return m_isWebSearchEnabled; }
    void setIsWebSearchEnabled(bool value);
    const QList<Attachment>& imageViewerImages() const { return m_imageViewerImages; }
    void setImageViewerImages(const QList<Attachment>& images);
    int imageViewerIndex() const { return m_imageViewerIndex; }
    void setImageViewerIndex(int index);
    bool showImageViewer() const { return m_showImageViewer; }
    void setShowImageViewer(bool show);
    std::optional<int> editRequestedForMessageIndex() const { return m_editRequestedForMessageIndex; }
    void setEditRequestedForMessageIndex(std::optional<int> index);
    const ModelType& currentModel() const { return m_currentModel; }
    QString currentModelId() const { return m_currentModel.id; }
    QString currentModelName() const { return m_currentModel.displayName; }
    bool currentModelIsMultimodal() const { return m_currentModel.isMultimodal; }
    const QList<Attachment>& pendingAttachments() const { return m_pendingAttachments; }
    bool isProcessingAttachment() const { return m_isProcessingAttachment; }
    const std::optional<QString>& attachmentError() const { return m_attachmentError; }
    QString attachmentErrorText() const { return m_attachmentError.value_or(QString()); }
    // The interface clears the error (an empty text) when its alert closes,
    // and reports voice errors through it.
    void setAttachmentErrorText(const QString& text)
    {
        setAttachmentError(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    }
    const QHash<QString, QString>& pendingImageThumbnails() const { return m_pendingImageThumbnails; }
    QString currentChatId() const { return m_currentChat ? m_currentChat->id : QString(); }
    QString currentChatTitle() const { return m_currentChat ? m_currentChat->title : QString(); }
    bool hasClient() const { return m_client != nullptr; }
    // Whether an answer is arriving for the conversation (any conversation,
    // not only the current one: answers keep arriving when the user moves on).
    bool isAnswering(const QString& chatId) const;
    // Answers arriving, in all conversations.
    int runningGenerations() const;
    // Title requests queued or running, each ending with titleRequestFinished.
    int titleRequestsInFlight() const { return m_titleRequestsInFlight; }
    std::shared_ptr<OpenAI> client() const { return m_client; }

    // --- services
    // The service of the conversation on screen: its own once it has
    // messages (kept whatever the settings say), the current one before.
    const QString& currentServiceId() const { return m_currentServiceId; }
    QString currentServiceName() const;
    // Web search is a tool of the Responses API; other services go without.
    bool isWebSearchAvailable() const;
    bool isChatServiceMissing() const { return m_currentChat && isServiceMissing(*m_currentChat); }
    QString newChatServiceName() const;
    // The models the conversation on screen can change to: its own
    // service's (none when that service is not set up here).
    QList<ModelType> currentChatModels() const;
    // "Use" in the settings: the service new conversations get, and the one
    // on screen while it has no messages. A conversation with messages
    // keeps its own, as does an answer already arriving.
    Q_INVOKABLE void changeService(const QString& serviceId);
    // Binds the conversation on screen, whose service is not set up here,
    // to the current service and model, and keeps it so.
    Q_INVOKABLE void continueWithCurrentService();
    // The client of a service: made on first use, anew once its key or
    // address changed; nullptr when none can be made.
    std::shared_ptr<OpenAI> clientFor(const QString& serviceId);

    // --- conversation list
    Q_INVOKABLE void createNewChat(const QString& language = QString(), bool focusInput = false);
    void createNewChat(std::optional<QString> language, std::optional<ModelType> modelType, bool focusInput);
    void selectChat(const Chat& chat);
    Q_INVOKABLE void selectChat(const QString& chatId);
    // Opens the conversation on the path that holds the message (a search
    // hit in another version), once its messages are read; an empty or
    // unknown message id opens it as it was.
    Q_INVOKABLE void openChat(const QString& chatId, const QString& messageId);
    Q_INVOKABLE void deleteChat(const QString& chatId);
    Q_INVOKABLE void updateChatTitle(const QString& chatId, const QString& newTitle);
    // The model of the conversation on screen (with shouldUpdateChat), and
    // of new conversations too while it is on the current service.
    void changeModel(const ModelType& model, bool shouldUpdateChat);
    // Looks the model up among currentChatModels().
    Q_INVOKABLE void changeModel(const QString& modelId, bool shouldUpdateChat = true);
    Q_INVOKABLE void retryClientSetup();

    // --- saved conversations
    ChatHistoryKeeper* history() const { return m_history; }
    void setHistory(ChatHistoryKeeper* keeper);
    // Lists conversations read back from the saved ones, below those already
    // listed and in the order given; one already listed is left out. Their
    // messages are read when each is opened (chatLoadRequested).
    void addRestoredChats(const QList<Chat>& chats);
    // The messages of a listed conversation have been read: it takes its
    // place in the list (keeping a title given meanwhile), and opens if it
    // was being opened.
    void restoredChatLoaded(const Chat& chat);
    // A listed conversation could not be read back: it leaves the list.
    void restoredChatFailed(const QString& chatId);
    // Takes every conversation whose messages were never read off the list
    // (the saved conversations are gone).
    void dropUnreadChats();
    // The conversation waiting for its messages before it opens, or "".
    const QString& openingChatId() const { return m_openingChatId; }

    // --- generation
    Q_INVOKABLE void sendMessage(const QString& text);
    Q_INVOKABLE void cancelGeneration();

    // --- editing, regeneration and versions
    // A new version of the user message at index, keeping its attachments
    // but those named; the current one stays with everything after it.
    Q_INVOKABLE void editMessage(int index, const QString& newContent,
                                 const QStringList& removedAttachmentIds = QStringList());
    // A new version of the answer to the user message at index.
    Q_INVOKABLE void regenerateMessage(int index);
    Q_INVOKABLE void regenerateLastResponse();
    // The message of the current conversation an answer is arriving into, or "".
    QString answeringMessageId() const;
    // Whether the versions of the shown message at index can be switched:
    // not while one of them is arriving.
    Q_INVOKABLE bool canSwitchVersion(int index) const;
    // Shows the version step places after (or, negative, before) the one
    // shown at index, and below it the path last shown there.
    Q_INVOKABLE void showVersion(int index, int step);
    // How many messages deleting the version shown at index takes: 0 when
    // it has no other version (nothing to delete).
    Q_INVOKABLE int versionDeletionCount(int index) const;
    // Deletes the version shown at index and what follows it; shows its
    // neighbour. Not while an answer arrives in the conversation.
    Q_INVOKABLE void deleteVersion(int index);
    // Shows the path of the current conversation that holds the message;
    // false when it has no such message.
    Q_INVOKABLE bool revealMessage(const QString& messageId);

    // --- attachments
    void addImageAttachment(const QByteArray& data, const QString& fileName);
    Q_INVOKABLE void addImageAttachment(const QString& filePath);
    Q_INVOKABLE void addDocumentAttachment(const QString& filePath, const QString& fileName = QString());
    Q_INVOKABLE void removePendingAttachment(const QString& id);
    Q_INVOKABLE void clearPendingAttachments();

    // --- interface helpers
    Q_INVOKABLE void openImageViewer(int messageIndex, int imageIndex);
    // Opens the viewer on a tapped image with every image of the conversation
    // that still has its data, in message and attachment order; nothing
    // happens for an image without data.
    Q_INVOKABLE void openImageViewerForAttachment(const QString& attachmentId);
    Q_INVOKABLE void toggleWebSearch();

signals:
    void chatsChanged();
    void currentChatChanged();
    void currentChatIdChanged();
    void currentChatTitleChanged();
    void currentChatHasMessagesChanged();
    void isLoadingChanged();
    void thinkingSummaryChanged();
    void webSearchSummaryChanged();
    void shouldFocusInputChanged();
    void isScrollInteractionActiveChanged();
    void isAtBottomChanged();
    void answerEndInViewChanged();
    void scrollToBottomTriggerChanged();
    void scrollToUserMessageTriggerChanged();
    void isWebSearchEnabledChanged();
    void imageViewerChanged();
    void editRequestedForMessageIndexChanged();
    void currentModelChanged();
    void pendingAttachmentsChanged();
    void isProcessingAttachmentChanged();
    void attachmentErrorChanged();
    // An answer started or ended in some conversation (isAnswering changed).
    void answeringChanged(const QString& chatId);
    // A title request finished (with or without a title); for tools and tests,
    // with titleRequestsInFlight().
    void titleRequestFinished(const QString& chatId, const QString& title);
    void currentServiceChanged();
    void currentChatModelsChanged();
    // A service that has no key refused a request for want of one: the
    // interface asks for that service's key.
    void apiKeyRequested(const QString& serviceId);
    void historyChanged();
    // The conversation is at a point where it is kept as it stands: a message
    // was sent (also by editing or regenerating), an answer ended (finished,
    // failed or cancelled), a title arrived, or it was renamed. Never while
    // an answer streams in.
    void chatAtRest(const quorvel::Chat& chat);
    void chatDeleted(const QString& chatId);
    // A listed conversation whose messages were never read is being opened
    // (or became the current one): restoredChatLoaded or restoredChatFailed
    // answers.
    void chatLoadRequested(const QString& chatId);

private:
    friend class GenerationTask;

    Chat makeChat(std::optional<QString> language, const ModelType& model) const;
    void followServiceSettings();
    // The model new conversations get.
    ModelType newChatModel() const;
    // A conversation without messages goes with the current service and
    // model: true when that changed it.
    bool bindToCurrentService(Chat& chat) const;
    // The service, model and client of the conversation on screen, after it
    // changed or the settings did (a conversation without messages follows
    // them).
    void followChatOnScreen();
    // The service a conversation's requests go to: the current one while it
    // has no messages, then its own ("" when it has none).
    QString serviceIdOf(const Chat& chat) const;
    bool isServiceMissing(const Chat& chat) const;
    std::shared_ptr<OpenAI> clientForChat(const Chat& chat);
    // Makes the client of the conversation's service anew; false when none
    // can be made.
    bool renewClientForChat(const QString& chatId);
    bool offersWebSearch(const Chat& chat) const;
    // The conversation's model as its service's catalogue has it now (the
    // user may have marked it as taking images since it was chosen); a
    // conversation without one gets the model of new conversations.
    ModelType modelFor(const Chat& chat) const;
    // The conversation's service refused its key, or the lack of one.
    void keyRefused(const QString& chatId);
    void setupClient();
    void setupNetworkStatusObserver();
    void addMessage(const Message& message);
    // A conversation on screen with another path shown: listed, shown, kept.
    void showPath(const Chat& chat);
    void replaceChat(const Chat& chat);
    // Moves the conversation at index to its place in the list, newest
    // activity first: above those as recent as it with aboveTies, else below.
    void placeByActivity(qsizetype index, bool aboveTies);
    // replaceChat, and the current conversation too when it is that one.
    void storeChat(const Chat& chat);
    const Chat* findChat(const QString& chatId) const;
    bool isCurrentChat(const QString& chatId) const { return m_currentChat && m_currentChat->id == chatId; }
    void setCurrentChat(const std::optional<Chat>& chat);
    // The published state that follows the current conversation (loading,
    // summaries), after a switch.
    void followCurrentChat();
    void cancelGeneration(const QString& chatId);
    void setIsLoading(bool value);
    void setThinkingSummary(const QString& text);
    void setWebSearchSummary(const QString& text);
    void newScrollToUserMessageTrigger();
    void setAttachmentError(const std::optional<QString>& error);
    void setIsProcessingAttachment(bool value);
    void replacePendingAttachment(const Attachment& attachment);
    void prepareImage(const QString& id, const QByteArray& data, const QString& fileName);
    void prepareDocument(const QString& id, const QString& path);
    void generateResponse();
    void generationEnded(GenerationTask* task);
    // Asks for the messages of the current conversation when they were never read.
    void requestLoadOfCurrent();
    void queueTitleGeneration(const Chat& chat);
    void startTitleGeneration(const Chat& chat);
    void endTitleRequest(const QString& chatId, const QString& title);
    QDateTime now() const;

    Environment m_env;

    QList<Chat> m_chats;
    std::optional<Chat> m_currentChat;
    bool m_isLoading = false;
    QString m_thinkingSummary;
    QString m_webSearchSummary;
    bool m_shouldFocusInput = false;
    bool m_isScrollInteractionActive = false;
    bool m_isAtBottom = true;
    bool m_answerEndInView = true;
    QString m_scrollToBottomTrigger;
    QString m_scrollToUserMessageTrigger;
    bool m_isWebSearchEnabled = false;
    QList<Attachment> m_imageViewerImages;
    int m_imageViewerIndex = 0;
    bool m_showImageViewer = false;
    std::optional<int> m_editRequestedForMessageIndex;
    ModelType m_currentModel;
    QList<Attachment> m_pendingAttachments;
    bool m_isProcessingAttachment = false;
    std::optional<QString> m_attachmentError;
    QHash<QString, QString> m_pendingImageThumbnails;

    QString m_currentServiceId;
    // The client of the current service, and those of every service used.
    std::shared_ptr<OpenAI> m_client;
    QHash<QString, std::shared_ptr<OpenAI>> m_clients;
    // The running answer of each conversation that has one.
    QHash<QString, QPointer<GenerationTask>> m_tasks;
    QList<QPointer<TitleGenerator>> m_titleGenerators;
    int m_titleRequestsInFlight = 0;
    QMetaObject::Connection m_networkStatusConnection;
    bool m_lastConnected = true;
    QPointer<ChatHistoryKeeper> m_history;
    QString m_openingChatId;
    // The message to show once that conversation opens (openChat).
    QString m_revealOnOpenChatId;
    QString m_revealOnOpenMessageId;

    QVariant editRequestedForMessageIndexVariant() const;
    void setEditRequestedForMessageIndexVariant(const QVariant& value);
};

}  // namespace quorvel
