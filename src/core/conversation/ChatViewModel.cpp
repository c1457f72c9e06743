#include "conversation/ChatViewModel.h"

#include "client/OpenAI.h"
#include "config/AppConfig.h"
#include "config/NetworkMonitor.h"
#include "config/SettingsManager.h"
#include "conversation/GenerationTask.h"
#include "conversation/TitleGenerator.h"
#include "platform/BackgroundActivity.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"
#include "platform/Platform.h"
#include "streaming/ThinkingSummaryService.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {
QString freshTrigger()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
}  // namespace

ChatViewModel::Environment ChatViewModel::Environment::shared()
{
    Environment e;
    e.config = &AppConfig::shared();
    e.settings = &SettingsManager::shared();
    e.clock = &Platform::clock();
    e.haptics = &Platform::haptics();
    e.background = &Platform::backgroundActivity();
    e.preferences = &Platform::preferences();
    e.summary = &ThinkingSummaryService::shared();
    return e;
}

ChatViewModel::ChatViewModel(QObject* parent) : ChatViewModel(Environment::shared(), parent) {}

ChatViewModel::ChatViewModel(Environment environment, QObject* parent) : QObject(parent), m_env(environment)
{
    m_scrollToBottomTrigger = freshTrigger();
    m_scrollToUserMessageTrigger = freshTrigger();

    const auto& configured = m_env.config->currentModel();
    const auto& catalogue = m_env.config->availableModels();
    // The built-in catalogue is never empty; a configuration without any
    // model still gets a usable controller, named after the configured id.
    if (configured)
        m_currentModel = *configured;
    else if (!catalogue.isEmpty())
        m_currentModel = catalogue.first();
    else
        m_currentModel = ModelType::fromServiceId(QStringLiteral("gpt-4.1"));
    m_isWebSearchEnabled = m_env.settings->webSearchEnabled();
    m_currentServiceId = m_env.config->currentServiceId();

    const Chat first = makeChat(std::nullopt, m_currentModel);
    m_currentChat = first;
    m_chats = {first};

    setupClient();
    followServiceSettings();
    setupNetworkStatusObserver();
}

ChatViewModel::~ChatViewModel()
{
    disconnect(m_networkStatusConnection);
    // Generations still running end with the controller; they must not call
    // back into it while being torn down.
    for (const auto& task : std::as_const(m_tasks))
        if (task)
            task->detach();
}

QDateTime ChatViewModel::now() const
{
    return m_env.clock->now();
}

Chat ChatViewModel::makeChat(std::optional<QString> language, const ModelType& model) const
{
    const QDateTime created = now();
    Chat chat = Chat::make(Chat::generateReverseId(created.toMSecsSinceEpoch()), Chat::kPlaceholderTitle, {}, created,
                           model, std::move(language), Chat::TitleState::placeholder);
    chat.serviceId = m_env.config->currentServiceId();
    return chat;
}

const QList<Message>& ChatViewModel::messages() const
{
    static const QList<Message> none;
    return m_currentChat ? m_currentChat->messages : none;
}

// --- client and connectivity

void ChatViewModel::setupClient()
{
    m_client = clientFor(m_currentServiceId);
}

void ChatViewModel::followServiceSettings()
{
    // Keys are found after the controller exists, and the user may change a
    // service's key or address at any time: its next request uses the new
    // ones. A generation already running keeps the client it started with.
    // Without a client (none could be made) the next one made reads the new
    // settings anyway.
    connect(m_env.config, &AppConfig::serviceConnectionChanged, this, [this](const QString& serviceId) {
        m_clients.remove(serviceId);
        if (serviceId == m_currentServiceId && m_client)
            setupClient();
    });
    // The settings' service and model are those of new conversations and of
    // one without messages on screen; a conversation with messages keeps
    // its own.
    connect(m_env.config, &AppConfig::currentServiceChanged, this, [this] {
        followChatOnScreen();
        emit currentServiceChanged();  // the service new conversations get
    });
    connect(m_env.config, &AppConfig::currentModelChanged, this, &ChatViewModel::followChatOnScreen);
    // A service removed (or set up again) changes whether the conversation
    // on screen can be sent on.
    connect(m_env.config, &AppConfig::servicesChanged, this, [this] {
        followChatOnScreen();
        if (!m_env.config->service(m_currentServiceId))
            m_client.reset();
        emit currentServiceChanged();
    });
    // A model marked in the settings as taking images (or no longer) takes
    // them from now on; a list that arrives is what the picker offers.
    connect(m_env.config, &AppConfig::serviceModelsChanged, this, [this](const QString& serviceId) {
        if (serviceId != m_currentServiceId)
            return;
        followChatOnScreen();
        emit currentChatModelsChanged();
    });
}

void ChatViewModel::retryClientSetup()
{
    if (m_client)
        return;
    if (runningGenerations() > 0) {
        m_env.clock->schedule(std::chrono::milliseconds(kClientRetryDelayMs), this, [this] { retryClientSetup(); });
        return;
    }
    setupClient();
}

void ChatViewModel::setupNetworkStatusObserver()
{
    NetworkMonitor* monitor = m_env.config->networkMonitor();
    if (!monitor)
        return;
    m_lastConnected = monitor->isConnected();
    // Only changes count: the value at subscription time and repeats are skipped.
    m_networkStatusConnection = connect(monitor, &NetworkMonitor::isConnectedAssigned, this, [this](bool connected) {
        if (connected == m_lastConnected)
            return;
        m_lastConnected = connected;
        if (connected && !m_client)
            m_env.clock->schedule(std::chrono::milliseconds(kClientRetryDelayMs), this, [this] { retryClientSetup(); });
    });
}

// --- conversation list

void ChatViewModel::createNewChat(const QString& language, bool focusInput)
{
    createNewChat(language.isEmpty() ? std::nullopt : std::optional(language), std::nullopt, focusInput);
}

void ChatViewModel::createNewChat(std::optional<QString> language, std::optional<ModelType> modelType, bool focusInput)
{
    // An answer still arriving goes on arriving in its own conversation.
    const auto blank = std::find_if(m_chats.cbegin(), m_chats.cend(), [](const Chat& c) { return c.isBlankChat(); });
    if (blank != m_chats.cend()) {
        Chat reused = *blank;
        // Like a new one, it goes to the current service and model, and to
        // the top of the list: nobody wrote in it, so it starts now.
        bindToCurrentService(reused);
        reused.createdAt = now();
        replaceChat(reused);
        selectChat(reused);
    } else {
        // A model asked for becomes the one new conversations get, which a
        // conversation without messages follows.
        if (modelType)
            m_env.config->setCurrentModel(*modelType);
        const Chat chat = makeChat(std::move(language), modelType.value_or(newChatModel()));
        m_chats.insert(0, chat);
        placeByActivity(0, true);
        emit chatsChanged();
        selectChat(chat);
    }
    setShouldFocusInput(focusInput);
}

void ChatViewModel::selectChat(const QString& chatId)
{
    for (const auto& c : m_chats) {
        if (c.id == chatId) {
            selectChat(Chat(c));
            return;
        }
    }
}

void ChatViewModel::openChat(const QString& chatId, const QString& messageId)
{
    m_revealOnOpenChatId.clear();
    m_revealOnOpenMessageId.clear();
    selectChat(chatId);
    if (messageId.isEmpty())
        return;
    if (m_openingChatId == chatId) {
        m_revealOnOpenChatId = chatId;
        m_revealOnOpenMessageId = messageId;
    } else if (isCurrentChat(chatId)) {
        revealMessage(messageId);
    }
}

void ChatViewModel::selectChat(const Chat& chat)
{
    if (chat.id != m_revealOnOpenChatId) {
        m_revealOnOpenChatId.clear();  // another conversation was picked meanwhile
        m_revealOnOpenMessageId.clear();
    }
    const auto it = std::find_if(m_chats.cbegin(), m_chats.cend(), [&](const Chat& c) { return c.id == chat.id; });
    if (it != m_chats.cend() && it->needsLoading()) {
        // Opened once its messages are read, so it never shows as empty.
        if (m_openingChatId != chat.id) {
            m_openingChatId = chat.id;
            emit chatLoadRequested(chat.id);
        }
        return;
    }
    m_openingChatId.clear();
    if (it == m_chats.cend()) {
        setCurrentChat(chat);
        m_chats.append(chat);
        placeByActivity(m_chats.size() - 1, false);
        emit chatsChanged();
    } else {
        setCurrentChat(*it);
    }
    // Each conversation brings its own service and model back into use on
    // screen; the settings' choice for new ones stays.
    followChatOnScreen();
}

void ChatViewModel::deleteChat(const QString& chatId)
{
    // Its answer stops first, so nothing of it comes back once it is gone.
    if (isAnswering(chatId))
        cancelGeneration(chatId);
    if (m_openingChatId == chatId)
        m_openingChatId.clear();
    const auto it = std::find_if(m_chats.begin(), m_chats.end(), [&](const Chat& c) { return c.id == chatId; });
    if (it != m_chats.end()) {
        m_chats.erase(it);
        emit chatsChanged();
        emit chatDeleted(chatId);
    }
    if (!m_currentChat || m_currentChat->id != chatId)
        return;
    if (m_chats.isEmpty())
        createNewChat(std::nullopt, std::nullopt, true);
    else
        setCurrentChat(m_chats.first());
}

void ChatViewModel::updateChatTitle(const QString& chatId, const QString& newTitle)
{
    const auto it = std::find_if(m_chats.begin(), m_chats.end(), [&](const Chat& c) { return c.id == chatId; });
    if (it == m_chats.end())
        return;
    const QString trimmed = newTitle.trimmed();
    if (!trimmed.isEmpty()) {
        it->title = trimmed;
        it->titleState = Chat::TitleState::manual;
    } else {
        it->title = Chat::kPlaceholderTitle;
        it->titleState = Chat::TitleState::placeholder;
    }
    const Chat updated = *it;
    emit chatsChanged();
    if (m_currentChat && m_currentChat->id == chatId)
        setCurrentChat(updated);
    emit chatAtRest(updated);
}

void ChatViewModel::addMessage(const Message& message)
{
    if (!m_currentChat)
        return;
    Chat copy = *m_currentChat;
    copy.messages.append(message);
    replaceChat(copy);
    setCurrentChat(copy);
}

void ChatViewModel::replaceChat(const Chat& chat)
{
    const auto it = std::find_if(m_chats.begin(), m_chats.end(), [&](const Chat& c) { return c.id == chat.id; });
    if (it != m_chats.end()) {
        // An answer arriving changes its message many times a second but
        // not when it was written: the place is looked for only when that
        // changes.
        const bool moved = it->lastActivity() != chat.lastActivity();
        *it = chat;
        if (moved)
            placeByActivity(it - m_chats.begin(), true);
    } else if (!chat.messages.isEmpty()) {
        // A conversation removed while its answer was arriving comes back
        // where its activity puts it.
        m_chats.append(chat);
        placeByActivity(m_chats.size() - 1, true);
    } else {
        return;
    }
    emit chatsChanged();
}

void ChatViewModel::placeByActivity(qsizetype index, bool aboveTies)
{
    const QDateTime activity = m_chats.at(index).lastActivity();
    Chat chat = m_chats.takeAt(index);
    qsizetype to = 0;
    for (; to < m_chats.size(); ++to) {
        const QDateTime other = m_chats.at(to).lastActivity();
        if (other < activity || (aboveTies && other == activity))
            break;
    }
    m_chats.insert(to, std::move(chat));
}

void ChatViewModel::storeChat(const Chat& chat)
{
    replaceChat(chat);
    if (isCurrentChat(chat.id))
        setCurrentChat(chat);
}

const Chat* ChatViewModel::findChat(const QString& chatId) const
{
    const auto it = std::find_if(m_chats.cbegin(), m_chats.cend(), [&](const Chat& c) { return c.id == chatId; });
    return it == m_chats.cend() ? nullptr : &*it;
}

bool ChatViewModel::isAnswering(const QString& chatId) const
{
    const auto it = m_tasks.constFind(chatId);
    return it != m_tasks.cend() && !it.value().isNull();
}

int ChatViewModel::runningGenerations() const
{
    return int(std::count_if(m_tasks.cbegin(), m_tasks.cend(), [](const auto& t) { return !t.isNull(); }));
}

void ChatViewModel::changeModel(const QString& modelId, bool shouldUpdateChat)
{
    for (const auto& m : currentChatModels()) {
        if (m.id == modelId) {
            changeModel(m, shouldUpdateChat);
            return;
        }
    }
}

void ChatViewModel::changeModel(const ModelType& model, bool shouldUpdateChat)
{
    if (model.id == m_currentModel.id)
        return;
    // A new model is for the requests that follow; an answer already
    // arriving keeps the model it was asked of.
    m_currentModel = model;
    emit currentModelChanged();
    if (shouldUpdateChat && m_currentChat) {
        Chat copy = *m_currentChat;
        copy.modelType = model;
        replaceChat(copy);
        setCurrentChat(copy);
    }
    // On the current service it is also the model new conversations get
    // (always for a conversation without messages, which follows it). The
    // conversation has it first, so that following the settings keeps it.
    if (!m_currentChat || m_currentChat->isBlankChat() ||
        serviceIdOf(*m_currentChat) == m_env.config->currentServiceId())
        m_env.config->setCurrentModel(model);
}

// --- published setters

void ChatViewModel::setCurrentChat(const std::optional<Chat>& chat)
{
    const bool switched = (m_currentChat ? m_currentChat->id : QString()) != (chat ? chat->id : QString());
    const bool retitled = (m_currentChat ? m_currentChat->title : QString()) != (chat ? chat->title : QString());
    const bool hadMessages = currentChatHasMessages();
    m_currentChat = chat;
    if (switched)
        followCurrentChat();
    if (switched || hadMessages != currentChatHasMessages())
        followChatOnScreen();
    emit currentChatChanged();
    if (switched)
        emit currentChatIdChanged();
    if (retitled)
        emit currentChatTitleChanged();
    if (hadMessages != currentChatHasMessages())
        emit currentChatHasMessagesChanged();
}

void ChatViewModel::followCurrentChat()
{
    const QString id = currentChatId();
    setIsLoading(isAnswering(id));
    // Answers arriving elsewhere go at the pace of one in view; the list
    // says where the end of this conversation's answer is.
    if (!m_answerEndInView) {
        m_answerEndInView = true;
        emit answerEndInViewChanged();
    }
    for (const auto& task : std::as_const(m_tasks))
        if (task)
            task->followView();
    // The summaries are those of the answer on screen; the one just left
    // keeps arriving without them.
    m_env.summary->reset();
    setThinkingSummary(QString());
    bool searching = false;
    if (m_isLoading && m_currentChat && !m_currentChat->messages.isEmpty()) {
        const auto& state = m_currentChat->messages.last().webSearchState;
        searching = state && state->status == WebSearchStatus::searching;
    }
    setWebSearchSummary(searching ? QStringLiteral("Searching the web...") : QString());
    requestLoadOfCurrent();
}

// --- saved conversations

void ChatViewModel::setHistory(ChatHistoryKeeper* keeper)
{
    if (m_history == keeper)
        return;
    m_history = keeper;
    emit historyChanged();
}

void ChatViewModel::requestLoadOfCurrent()
{
    // The current conversation can be one never read when the one before it
    // was deleted: its messages come as soon as they are read.
    if (m_currentChat && m_currentChat->needsLoading())
        emit chatLoadRequested(m_currentChat->id);
}

void ChatViewModel::addRestoredChats(const QList<Chat>& chats)
{
    QSet<QString> listed;
    listed.reserve(m_chats.size() + chats.size());
    for (const Chat& c : std::as_const(m_chats))
        listed.insert(c.id);
    m_chats.reserve(m_chats.size() + chats.size());
    bool added = false;
    for (const Chat& c : chats) {
        if (c.id.isEmpty() || listed.contains(c.id))
            continue;
        listed.insert(c.id);
        m_chats.append(c);
        added = true;
    }
    if (!added)
        return;
    // Among those listed, newest activity first; a stable sort keeps the
    // order they came in (and were listed in) where the times are equal.
    QList<std::pair<QDateTime, qsizetype>> order;
    order.reserve(m_chats.size());
    for (qsizetype i = 0; i < m_chats.size(); ++i)
        order.append({m_chats.at(i).lastActivity(), i});
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Chat> sorted;
    sorted.reserve(m_chats.size());
    for (const auto& entry : std::as_const(order))
        sorted.append(std::move(m_chats[entry.second]));
    m_chats = std::move(sorted);
    emit chatsChanged();
}

void ChatViewModel::restoredChatLoaded(const Chat& chat)
{
    const auto it = std::find_if(m_chats.begin(), m_chats.end(), [&](const Chat& c) { return c.id == chat.id; });
    if (it == m_chats.end() || !it->needsLoading())
        return;
    Chat loaded = chat;
    // A rename while it was read is newer than the record.
    loaded.title = it->title;
    loaded.titleState = it->titleState;
    loaded.storedMessageCount = 0;
    loaded.storedLastActivity = {};
    const bool moved = it->lastActivity() != loaded.lastActivity();
    *it = loaded;
    if (moved)
        placeByActivity(it - m_chats.begin(), false);
    emit chatsChanged();
    if (m_openingChatId == chat.id) {
        selectChat(loaded);
        if (m_revealOnOpenChatId == chat.id && isCurrentChat(chat.id))
            revealMessage(std::exchange(m_revealOnOpenMessageId, QString()));
        m_revealOnOpenChatId.clear();
    } else if (isCurrentChat(chat.id))
        setCurrentChat(loaded);
}

void ChatViewModel::restoredChatFailed(const QString& chatId)
{
    if (m_openingChatId == chatId)
        m_openingChatId.clear();
    const auto it = std::find_if(m_chats.begin(), m_chats.end(), [&](const Chat& c) { return c.id == chatId; });
    if (it == m_chats.end() || !it->needsLoading())
        return;
    m_chats.erase(it);
    emit chatsChanged();
    if (!isCurrentChat(chatId))
        return;
    if (m_chats.isEmpty())
        createNewChat(std::nullopt, std::nullopt, true);
    else
        setCurrentChat(m_chats.first());
}

void ChatViewModel::dropUnreadChats()
{
    if (const Chat* opening = findChat(m_openingChatId); opening && opening->needsLoading())
        m_openingChatId.clear();
    const bool currentGone = m_currentChat && m_currentChat->needsLoading();
    const qsizetype removed = m_chats.removeIf([](const Chat& c) { return c.needsLoading(); });
    if (removed > 0)
        emit chatsChanged();
    if (!currentGone)
        return;
    if (m_chats.isEmpty())
        createNewChat(std::nullopt, std::nullopt, true);
    else
        setCurrentChat(m_chats.first());
}

void ChatViewModel::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged();
}

void ChatViewModel::setThinkingSummary(const QString& text)
{
    if (m_thinkingSummary == text)
        return;
    m_thinkingSummary = text;
    emit thinkingSummaryChanged();
}

void ChatViewModel::setWebSearchSummary(const QString& text)
{
    if (m_webSearchSummary == text)
        return;
    m_webSearchSummary = text;
    emit webSearchSummaryChanged();
}

void ChatViewModel::setShouldFocusInput(bool value)
{
    m_shouldFocusInput = value;
    emit shouldFocusInputChanged();
}

void ChatViewModel::setIsScrollInteractionActive(bool value)
{
    if (m_isScrollInteractionActive == value)
        return;
    m_isScrollInteractionActive = value;
    emit isScrollInteractionActiveChanged();
}

void ChatViewModel::setIsAtBottom(bool value)
{
    if (m_isAtBottom == value)
        return;
    m_isAtBottom = value;
    emit isAtBottomChanged();
}

void ChatViewModel::setAnswerEndInView(bool value)
{
    if (m_answerEndInView == value)
        return;
    m_answerEndInView = value;
    emit answerEndInViewChanged();
    if (const auto it = m_tasks.constFind(currentChatId()); it != m_tasks.cend() && it.value())
        it.value()->followView();
}

void ChatViewModel::newScrollToUserMessageTrigger()
{
    m_scrollToUserMessageTrigger = freshTrigger();
    emit scrollToUserMessageTriggerChanged();
}

void ChatViewModel::setIsWebSearchEnabled(bool value)
{
    if (m_isWebSearchEnabled == value)
        return;
    m_isWebSearchEnabled = value;
    emit isWebSearchEnabledChanged();
}

void ChatViewModel::toggleWebSearch()
{
    setIsWebSearchEnabled(!m_isWebSearchEnabled);
    m_env.settings->setWebSearchEnabled(m_isWebSearchEnabled);
}

void ChatViewModel::setImageViewerImages(const QList<Attachment>& images)
{
    m_imageViewerImages = images;
    emit imageViewerChanged();
}

void ChatViewModel::setImageViewerIndex(int index)
{
    m_imageViewerIndex = index;
    emit imageViewerChanged();
}

void ChatViewModel::setShowImageViewer(bool show)
{
    m_showImageViewer = show;
    emit imageViewerChanged();
}

void ChatViewModel::openImageViewer(int messageIndex, int imageIndex)
{
    const auto& list = messages();
    if (messageIndex < 0 || messageIndex >= list.size())
        return;
    QList<Attachment> images;
    for (const auto& a : list[messageIndex].attachments)
        if (a.type == AttachmentType::image && a.base64)
            images.append(a);
    if (images.isEmpty())
        return;
    m_imageViewerImages = images;
    m_imageViewerIndex = std::clamp(imageIndex, 0, int(images.size()) - 1);
    m_showImageViewer = true;
    emit imageViewerChanged();
}

void ChatViewModel::openImageViewerForAttachment(const QString& attachmentId)
{
    QList<Attachment> images;
    for (const auto& message : messages())
        for (const auto& a : message.attachments)
            if (a.type == AttachmentType::image && a.base64)
                images.append(a);
    const auto it =
        std::find_if(images.cbegin(), images.cend(), [&](const Attachment& a) { return a.id == attachmentId; });
    if (it == images.cend())
        return;
    m_imageViewerImages = images;
    m_imageViewerIndex = int(it - images.cbegin());
    m_showImageViewer = true;
    emit imageViewerChanged();
}

void ChatViewModel::setEditRequestedForMessageIndex(std::optional<int> index)
{
    m_editRequestedForMessageIndex = index;
    emit editRequestedForMessageIndexChanged();
}

QVariant ChatViewModel::editRequestedForMessageIndexVariant() const
{
    return m_editRequestedForMessageIndex ? QVariant(*m_editRequestedForMessageIndex) : QVariant();
}

void ChatViewModel::setEditRequestedForMessageIndexVariant(const QVariant& value)
{
    setEditRequestedForMessageIndex(value.isValid() && !value.isNull() ? std::optional(value.toInt()) : std::nullopt);
}

}  // namespace quorvel
