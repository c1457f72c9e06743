#include "conversation/GenerationTask.h"

#include "models/ChatVersions.h"

#include "client/OpenAI.h"
#include "config/AppConfig.h"
#include "config/SettingsManager.h"
#include "conversation/ChatQueryBuilder.h"
#include "conversation/ChatViewModel.h"
#include "conversation/CitationProcessor.h"
#include "conversation/ErrorWording.h"
#include "conversation/PromptPreparation.h"
#include "platform/BackgroundActivity.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"
#include "platform/PreferenceStore.h"
#include "streaming/ThinkingSummaryService.h"

#include <QTimer>

namespace quorvel {

namespace {

constexpr qint64 kPulseIntervalMs = 100;
constexpr int kMaxPulseCount = 4;
constexpr double kPulseIntensity = 0.5;

// The failure an "error" or "response.failed" event stands for: the
// service's own message, as a decoded error body would carry it.
ClientError serviceFailure(const ResponseStreamEvent& event)
{
    APIError error;
    error.type = QStringLiteral("server_error");
    if (const auto* e = event.as<ErrorEvent>()) {
        error.message = e->message;
        error.code = e->code;
        error.param = e->param;
        if (e->errorType)
            error.type = *e->errorType;
    } else if (const auto* r = event.as<ResponseEvent>()) {
        const auto it = r->response.find("error");
        if (it != r->response.end() && it->is_object()) {
            if (const auto m = it->find("message"); m != it->end() && m->is_string())
                error.message = QString::fromStdString(m->get<std::string>());
            if (const auto c = it->find("code"); c != it->end() && c->is_string())
                error.code = QString::fromStdString(c->get<std::string>());
        }
    }
    if (error.message.trimmed().isEmpty())
        error.message = QStringLiteral("The service could not complete the answer. Please try again.");
    return ClientError(APIErrorResponse{error});
}

}  // namespace

GenerationTask::GenerationTask(ChatViewModel& controller, QString targetChatId, QString targetMessageId)
    : QObject(&controller),
      m_controller(&controller),
      m_targetChatId(std::move(targetChatId)),
      m_targetMessageId(std::move(targetMessageId))
{
}

const Chat* GenerationTask::target() const
{
    return m_controller ? m_controller->findChat(m_targetChatId) : nullptr;
}

bool GenerationTask::isOnScreen() const
{
    return m_controller && m_controller->isCurrentChat(m_targetChatId);
}

bool GenerationTask::endInView() const
{
    // An answer arriving in another conversation keeps its usual pace: the
    // conversation list may show it.
    return !isOnScreen() || m_controller->answerEndInView();
}

std::chrono::milliseconds GenerationTask::deliveryInterval() const
{
    return std::chrono::milliseconds(endInView() ? kDeliveryIntervalMs : kOutOfViewIntervalMs);
}

void GenerationTask::followView()
{
    if (m_done || m_cancelled || !m_controller)
        return;
    if (m_stream)
        m_stream->setDeliveryInterval(deliveryInterval());
    // Back in sight: what was held back shows now (or after the usual
    // interval), not when the longer wait ends.
    if (endInView() && m_trailingRefresh.isActive()) {
        m_trailingRefresh.cancel();
        refreshStep();
    }
}

GenerationTask::~GenerationTask()
{
    if (m_stream)
        m_stream->cancel();
}

qint64 GenerationTask::nowMs() const
{
    return m_controller ? m_controller->m_env.clock->monotonicMs() : 0;
}

void GenerationTask::post(std::function<void()> update)
{
    m_pending.push_back(std::move(update));
    // Each update is a main-thread task of its own, run after the event that
    // queued it; the task, not the controller, is the context, so nothing
    // runs once the task is gone.
    QMetaObject::invokeMethod(
        this, [this] { applyNextPending(); }, Qt::QueuedConnection);
}

void GenerationTask::applyNextPending()
{
    if (m_pending.empty())
        return;  // applied early by the end or failure step
    auto update = std::move(m_pending.front());
    m_pending.pop_front();
    if (m_controller)
        update();
}

void GenerationTask::applyPending()
{
    while (!m_pending.empty())
        applyNextPending();
}

void GenerationTask::start()
{
    QTimer::singleShot(0, this, [this] { run(); });
}

void GenerationTask::detach()
{
    m_done = true;
    m_pending.clear();
    if (m_stream)
        m_stream->cancel();
    m_controller.clear();
}

void GenerationTask::cancel()
{
    if (m_done || m_cancelled)
        return;
    m_cancelled = true;
    m_trailingRefresh.cancel();
    if (m_stream)
        m_stream->cancel();
    // The answer so far is finalised now rather than at some later event, so
    // that it lands in the conversation it belongs to even when the user has
    // already moved on.
    if (m_started)
        endOfStream();
    else
        finish();
}

void GenerationTask::run()
{
    if (m_done || m_cancelled || !m_controller)
        return;
    m_started = true;
    m_backgroundToken = m_controller->m_env.background->begin(ChatViewModel::kBackgroundTaskName);
    attempt();
}

void GenerationTask::attempt()
{
    ChatViewModel& vm = *m_controller;
    const Chat* chat = target();
    if (!chat) {
        finish();
        return;
    }
    // The conversation's own service, wherever the user is by now.
    m_client = vm.clientForChat(*chat);
    if (!m_client) {
        fail(std::nullopt);
        return;
    }

    // The conversation's own model: the user may be elsewhere by now.
    const ModelType model = vm.modelFor(*chat);
    const PromptPreparation::Prepared prompt =
        PromptPreparation::prepare(*vm.m_env.config, *vm.m_env.settings, model, vm.m_env.clock->now());
    // The path that leads to the answer, whichever path is shown by now.
    QList<Message> path = ChatVersions::pathBefore(*chat, m_targetMessageId).value_or(chat->messages);
    if (const Message* answer = ChatVersions::find(*chat, m_targetMessageId))
        path.append(*answer);
    const CreateModelResponseQuery query = ChatQueryBuilder::buildQuery(
        model.modelName(), prompt.systemPrompt, prompt.rules, path, vm.m_env.settings->maxMessages(), true,
        vm.m_isWebSearchEnabled && vm.offersWebSearch(*chat), model.isMultimodal);
    m_stream = m_client->streamAnswer(query);
    // The answer is shown at most every refresh interval: events that keep
    // coming are handed over about that often, in one batch, so the main
    // thread wakes for a refresh rather than for every word. Somewhat over
    // the interval, so that each batch finds the interval over and refreshes
    // (a model's 50 words a second then refresh 25 times a second, as they
    // did one event in two).
    m_stream->setDeliveryInterval(deliveryInterval());
    connect(m_stream.get(), &ResponseStream::eventReceived, this, &GenerationTask::onEvent);
    connect(m_stream.get(), &ResponseStream::finished, this, &GenerationTask::onFinished);

    m_hapticsOn = vm.m_env.settings->hapticFeedbackEnabled();
    resetState();
}

void GenerationTask::resetState()
{
    const Chat* chat = target();
    const Message* last = chat ? ChatVersions::find(*chat, m_targetMessageId) : nullptr;
    m_answerText = last ? last->content : QString();
    m_reasoningText.clear();
    m_sources.clear();
    m_reasoningPhase = last && last->isThinking;
    m_reasoningStartMs.reset();
    m_reasoningDuration = last ? last->generationTimeSeconds : std::nullopt;
    m_markdownChunker = std::make_unique<StreamingMarkdownChunker>(*m_controller->m_env.clock);
    m_reasoningChunker = std::make_unique<ThinkingTextChunker>();
    m_lastRefreshMs.reset();
    m_refreshedLength = 0;
    m_trailingRefresh.cancel();
    m_pulseCount = 0;
    m_lastPulseMs.reset();
    m_countResetDone = false;
    m_answerStarted = false;
    m_lastSummaryPart.reset();
}

void GenerationTask::onEvent(const ResponseStreamEvent& event)
{
    if (m_done || m_cancelled || !m_controller)
        return;
    hapticStep();

    const QString& type = event.type;
    if (type == QLatin1String("response.output_text.delta")) {
        if (const auto* e = event.as<OutputTextDeltaEvent>(); e && !e->delta.isEmpty()) {
            handleAnswerText(e->delta);
            refreshStep();
        }
    } else if (const auto text = event.reasoningDeltaText()) {
        QString piece = *text;
        // Summary parts of one answer are paragraphs of their own.
        if (const auto* e = event.as<ReasoningTextDeltaEvent>(); e && e->summaryIndex) {
            const auto part = std::make_pair(e->itemId, *e->summaryIndex);
            if (m_lastSummaryPart && *m_lastSummaryPart != part && !m_reasoningText.isEmpty() && !piece.isEmpty())
                piece.prepend(QStringLiteral("\n\n"));
            m_lastSummaryPart = part;
        }
        if (!piece.isEmpty()) {
            handleReasoningText(piece);
            refreshStep();
        }
    } else if (type == QLatin1String("response.output_text.annotation.added") ||
               type == QLatin1String("response.output_text_annotation.added")) {
        if (const auto* e = event.as<OutputTextAnnotationAddedEvent>())
            handleAnnotation(e->annotation);
        refreshStep();
    } else if (type == QLatin1String("response.web_search_call.in_progress") ||
               type == QLatin1String("response.web_search_call.searching")) {
        handleWebSearch(false);
    } else if (type == QLatin1String("response.web_search_call.completed")) {
        handleWebSearch(true);
    } else if (type == QLatin1String("error") || type == QLatin1String("response.failed")) {
        // The service gave up on this answer: show its reason instead of a
        // cut-off answer that looks complete.
        if (m_stream)
            m_stream->cancel();
        fail(serviceFailure(event));
    }
}

void GenerationTask::handleAnswerText(const QString& delta)
{
    if (m_reasoningPhase) {
        if (m_reasoningStartMs)
            m_reasoningDuration = double(nowMs() - *m_reasoningStartMs) / 1000.0;
        m_reasoningStartMs.reset();
        m_reasoningChunker->finalize();
        ChatViewModel* vm = m_controller;
        post([vm, target = m_targetChatId] {
            if (!vm->isCurrentChat(target))
                return;
            vm->m_env.summary->reset();
            vm->setThinkingSummary(QString());
        });
        m_reasoningPhase = false;
    }
    if (!m_answerStarted) {
        // An answer that resumes after reasoning gets its own short burst.
        m_pulseCount = 0;
        m_countResetDone = true;
        m_answerStarted = true;
    }
    m_answerText += delta;
    m_markdownChunker->appendToken(delta);
}

void GenerationTask::handleReasoningText(const QString& text)
{
    ChatViewModel* vm = m_controller;
    const QString target = m_targetChatId;
    if (!m_reasoningPhase) {
        m_reasoningStartMs = nowMs();
        post([vm, target] {
            if (vm->isCurrentChat(target))
                vm->m_env.summary->reset();
        });
    }
    m_reasoningText += text;
    m_reasoningChunker->appendToken(text);
    // The one summary line belongs to the answer on screen.
    post([vm, target, thoughts = m_reasoningText] {
        if (!vm->isCurrentChat(target))
            return;
        vm->m_env.summary->generateSummary(thoughts, [vm, target](const QString& summary) {
            if (vm->isCurrentChat(target))
                vm->setThinkingSummary(summary);
        });
    });
    m_reasoningPhase = true;
}

void GenerationTask::handleAnnotation(const Json& annotation)
{
    if (!annotation.is_object())
        return;
    const auto type = annotation.find("type");
    const auto url = annotation.find("url");
    if (type == annotation.end() || !type->is_string() || type->get<std::string>() != "url_citation" ||
        url == annotation.end() || !url->is_string())
        return;
    const QString address = QString::fromStdString(url->get<std::string>());
    const auto title = annotation.find("title");
    const QString name =
        title != annotation.end() && title->is_string() ? QString::fromStdString(title->get<std::string>()) : address;
    m_sources.append(WebSearchSource{jsoncoding::newLowercaseUuid(), name, address});
}

void GenerationTask::handleWebSearch(bool completed)
{
    ChatViewModel* vm = m_controller;
    const QString target = m_targetChatId;
    // Progress belongs to the conversation being answered, wherever the user is.
    post([vm, target, completed, messageId = m_targetMessageId] {
        const Chat* chat = vm->findChat(target);
        if (!chat || !ChatVersions::find(*chat, messageId))
            return;
        Chat copy = *chat;
        Message& last = *ChatVersions::find(copy, messageId);
        if (!completed) {
            if (!last.webSearchState)
                last.webSearchState = WebSearchState{std::nullopt, WebSearchStatus::searching, {}, std::nullopt};
        } else if (last.webSearchState) {
            last.webSearchState->status = WebSearchStatus::completed;
        }
        if (vm->isCurrentChat(target))
            vm->setWebSearchSummary(completed ? QString() : QStringLiteral("Searching the web..."));
        vm->storeChat(copy);
    });
}

void GenerationTask::hapticStep()
{
    if (!m_hapticsOn)
        return;
    const qint64 now = nowMs();
    if (m_pulseCount <= kMaxPulseCount && (!m_lastPulseMs || now - *m_lastPulseMs >= kPulseIntervalMs)) {
        m_controller->m_env.haptics->playImpact(kPulseIntensity);
        m_lastPulseMs = now;
        ++m_pulseCount;
    }
    if (!m_reasoningPhase) {
        if (!m_countResetDone)
            m_pulseCount = 0;
        m_countResetDone = true;
        m_answerStarted = true;
    }
}

namespace {
struct Snapshot {
    QString answer;
    QList<WebSearchSource> sources;
    QList<ContentChunk> chunks;
    std::optional<QString> reasoning;
    QList<ThinkingChunk> reasoningChunks;
    bool reasoningPhase = false;
    std::optional<double> reasoningDuration;
};

// A finished answer has no search still running: one that ended with the
// answer is complete, one cut off by a failure failed.
void settleWebSearch(Message& message, WebSearchStatus outcome)
{
    if (message.webSearchState && message.webSearchState->status == WebSearchStatus::searching)
        message.webSearchState->status = outcome;
}

void storeSources(Message& message, const QList<WebSearchSource>& sources)
{
    if (sources.isEmpty())
        return;
    if (message.webSearchState)
        message.webSearchState->sources = sources;
    else
        message.webSearchState = WebSearchState{std::nullopt, WebSearchStatus::searching, sources, std::nullopt};
}
}  // namespace

void GenerationTask::refreshStep()
{
    const qint64 now = nowMs();
    // Out of sight, somewhat under the delivery interval, so that each
    // batch finds it over.
    const qsizetype length = m_answerText.size() + m_reasoningText.size();
    const bool slow = !endInView() && length - m_refreshedLength < kOutOfViewCharacters;
    const qint64 interval = slow ? kOutOfViewIntervalMs - (kDeliveryIntervalMs - ChatViewModel::kRefreshIntervalMs)
                                 : ChatViewModel::kRefreshIntervalMs;
    if (m_lastRefreshMs && now - *m_lastRefreshMs < interval) {
        // Held back, not dropped: what arrived shows even if the stream
        // pauses here. A stream that keeps coming refreshes on its own
        // events (the first one past the interval), so the timer waits a
        // second interval and fires only after a pause: a steady stream
        // wakes nobody in between.
        if (!m_trailingRefresh.isActive() && m_controller) {
            const auto wait = std::chrono::milliseconds(2 * interval - (now - *m_lastRefreshMs));
            m_trailingRefresh = m_controller->m_env.clock->schedule(wait, this, [this] {
                if (!m_done && !m_cancelled && m_controller)
                    refreshStep();
            });
        }
        return;
    }
    m_lastRefreshMs = now;
    m_refreshedLength = length;
    m_trailingRefresh.cancel();
    refresh();
}

void GenerationTask::refresh()
{
    Snapshot snap{m_answerText,
                  m_sources,
                  m_markdownChunker->getAllChunks(),
                  m_reasoningText.isEmpty() ? std::nullopt : std::optional(m_reasoningText),
                  m_reasoningChunker->getAllChunks(),
                  m_reasoningPhase,
                  m_reasoningDuration};
    ChatViewModel* vm = m_controller;
    post([vm, target = m_targetChatId, messageId = m_targetMessageId, snap = std::move(snap)] {
        const Chat* chat = vm->findChat(target);
        if (!chat || !chat->hasActiveStream || !ChatVersions::find(*chat, messageId))
            return;  // cancelled or deleted meanwhile
        Chat copy = *chat;
        Message& last = *ChatVersions::find(copy, messageId);
        last.content = CitationProcessor::processCitationMarkers(snap.answer, snap.sources);
        last.thoughts = snap.reasoning;
        last.thinkingChunks = snap.reasoningChunks;
        last.isThinking = snap.reasoningPhase;
        last.generationTimeSeconds = snap.reasoningDuration;
        last.contentChunks = CitationProcessor::processChunksWithCitations(snap.chunks, snap.sources);
        storeSources(last, snap.sources);
        // Still arriving: whatever ended an earlier run into it is over.
        last.endReason.reset();
        vm->storeChat(copy);
    });
}

void GenerationTask::onFinished(const std::optional<ClientError>& error)
{
    if (m_done || !m_controller)
        return;
    if (error)
        fail(*error);
    else
        endOfStream();
}

void GenerationTask::writeAnswer(Message& last, bool finished)
{
    if (finished) {
        m_markdownChunker->finalize();
        m_reasoningChunker->finalize();
    }
    // Everything that arrived is kept, also what came after the last
    // refresh; a failed answer's chunks are left unfinished.
    last.content = CitationProcessor::processCitationMarkers(m_answerText, m_sources);
    last.thoughts = m_reasoningText.isEmpty() ? std::nullopt : std::optional(m_reasoningText);
    last.thinkingChunks = m_reasoningChunker->getAllChunks();
    last.isThinking = false;
    last.generationTimeSeconds = m_reasoningDuration;
    last.contentChunks = CitationProcessor::processChunksWithCitations(m_markdownChunker->getAllChunks(), m_sources);
    storeSources(last, m_sources);
    releaseSpareCapacity(last);
}

void GenerationTask::endOfStream()
{
    if (m_done || !m_controller)
        return;
    m_trailingRefresh.cancel();
    // The end often arrives in the same network read as the last updates;
    // they land first, so nothing of this answer changes state afterwards.
    applyPending();
    ChatViewModel& vm = *m_controller;
    if (m_reasoningPhase && !m_reasoningText.isEmpty()) {
        if (m_answerText.isEmpty()) {
            // A reasoning-only answer is shown as the answer.
            m_answerText = m_reasoningText;
            m_reasoningText.clear();
            m_markdownChunker->appendToken(m_answerText);
            m_reasoningChunker = std::make_unique<ThinkingTextChunker>();
        }
        if (m_reasoningStartMs)
            m_reasoningDuration = double(nowMs() - *m_reasoningStartMs) / 1000.0;
    }
    const bool onScreen = isOnScreen();
    if (onScreen) {
        vm.m_env.summary->reset();
        vm.setThinkingSummary(QString());
        vm.setWebSearchSummary(QString());
    }
    const Chat* chat = target();
    if (!chat) {
        finish();
        return;
    }
    Chat copy = *chat;
    copy.hasActiveStream = false;
    if (Message* answer = ChatVersions::find(copy, m_targetMessageId)) {
        Message& last = *answer;
        writeAnswer(last, true);
        settleWebSearch(last, WebSearchStatus::completed);
        // Stopped by the user (or by a change that stops it) rather than
        // finished by the model: the answer says so under it.
        last.endReason = m_cancelled ? std::optional(MessageEndReason::stopped) : std::nullopt;
    }
    vm.storeChat(copy);
    if (onScreen)
        vm.setIsLoading(false);
    if (copy.needsGeneratedTitle() && copy.messages.size() > 1)
        vm.queueTitleGeneration(copy);
    finish();
}

void GenerationTask::fail(const Failure& failure)
{
    if (m_done || !m_controller)
        return;
    m_trailingRefresh.cancel();
    applyPending();
    ChatViewModel& vm = *m_controller;
    if (!m_retried && failure && ErrorWording::isAuthenticationError(*failure)) {
        // One retry with a freshly made client picks up a key entered since.
        m_retried = true;
        if (m_stream) {
            m_stream->disconnect(this);
            m_stream->cancel();
            m_stream.release()->deleteLater();
        }
        if (vm.renewClientForChat(m_targetChatId)) {
            attempt();
            return;
        }
    }
    if (failure && ErrorWording::isAuthenticationError(*failure))
        vm.keyRefused(m_targetChatId);
    if (isOnScreen()) {
        vm.setIsLoading(false);
        vm.m_env.summary->reset();
        vm.setThinkingSummary(QString());
        vm.setWebSearchSummary(QString());
    }
    if (const Chat* chat = target()) {
        Chat copy = *chat;
        copy.hasActiveStream = false;
        if (Message* answer = ChatVersions::find(copy, m_targetMessageId)) {
            Message& last = *answer;
            if (m_markdownChunker)
                writeAnswer(last, false);
            last.streamError = ErrorWording::formatUserFriendlyError(failure);
            last.isRequestError = failure && ErrorWording::isRequestError(*failure);
            last.endReason.reset();  // the error says how it ended
            settleWebSearch(last, WebSearchStatus::failed);
        }
        vm.storeChat(copy);
    }
    finish();
}

void GenerationTask::releaseSpareCapacity(Message& message)
{
    // The texts grew by appending while they streamed and keep the room
    // they grew into; a finished answer is kept at its own size, which over
    // a long conversation is a large part of the memory it takes.
    message.content.squeeze();
    if (message.thoughts)
        message.thoughts->squeeze();
    message.contentChunks.squeeze();
    message.thinkingChunks.squeeze();
    shareChunkTextsWithContent(message);
}

void GenerationTask::finish()
{
    if (m_done)
        return;
    m_done = true;
    if (m_controller) {
        if (m_backgroundToken)
            m_controller->m_env.background->end(m_backgroundToken);
        m_controller->generationEnded(this);
    }
    m_backgroundToken = 0;
}

}  // namespace quorvel
