#pragma once

#include "client/ClientError.h"
#include "client/ResponseStreamEvent.h"
#include "platform/Clock.h"
#include "models/WebSearchState.h"
#include "streaming/StreamingMarkdownChunker.h"
#include "streaming/ThinkingTextChunker.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class ChatViewModel;
struct Chat;
struct Message;
class OpenAI;
class ResponseStream;

// One streamed answer: asks the service for it, turns its events into the
// answer message of the target conversation, and ends it (finished, failed or
// cancelled). It lives on the main thread and is driven by the stream's
// events; all it does to conversations goes through the controller.
class GenerationTask : public QObject {
    Q_OBJECT
public:
    // A generation failure: a client error, or none for the controller's own
    // failure (no client could be made).
    using Failure = std::optional<ClientError>;

    // How often a stream that keeps coming hands its events over.
    static constexpr int kDeliveryIntervalMs = 40;
    // The same while the end of the answer is out of the user's sight (see
    // ChatViewModel::answerEndInView): only the list's length shows them.
    // Text that comes faster than kOutOfViewCharacters an interval is shown
    // at the usual pace all the same: its views are made a refresh's worth
    // at a time, not half a second's.
    static constexpr int kOutOfViewIntervalMs = 500;
    static constexpr qsizetype kOutOfViewCharacters = 1000;

    // Writes the answer into the message targetMessageId of the
    // conversation, wherever it is by then: on the shown path or not.
    GenerationTask(ChatViewModel& controller, QString targetChatId, QString targetMessageId);
    ~GenerationTask() override;

    // Begins on the next turn of the event loop.
    void start();
    // Stops the stream and ends the answer with what has arrived.
    void cancel();
    // The controller is going away: stop without touching it.
    void detach();
    bool isCancelled() const { return m_cancelled; }
    // Takes the pace of the answer's view from the controller: where its end
    // is, or that another conversation is on screen.
    void followView();
    const QString& targetChatId() const { return m_targetChatId; }
    const QString& targetMessageId() const { return m_targetMessageId; }

private:
    void run();
    void attempt();
    void resetState();
    void onEvent(const ResponseStreamEvent& event);
    void onFinished(const std::optional<ClientError>& error);
    void handleAnswerText(const QString& delta);
    void handleReasoningText(const QString& text);
    void handleAnnotation(const Json& annotation);
    void handleWebSearch(bool completed);
    void hapticStep();
    void refreshStep();
    void refresh();
    bool isOnScreen() const;
    bool endInView() const;
    // How often the stream hands its events over, by where the answer's end is.
    std::chrono::milliseconds deliveryInterval() const;
    // The target conversation as stored now, or nullptr once it is gone.
    const Chat* target() const;
    // Writes the answer as it stands into a copy of the target conversation.
    void writeAnswer(Message& last, bool finished);
    void endOfStream();
    void fail(const Failure& failure);
    static void releaseSpareCapacity(Message& message);
    void finish();
    qint64 nowMs() const;
    void post(std::function<void()> update);
    void applyNextPending();
    void applyPending();

    QPointer<ChatViewModel> m_controller;
    QString m_targetChatId;
    QString m_targetMessageId;
    std::shared_ptr<OpenAI> m_client;  // keeps the client of the running stream alive
    std::unique_ptr<ResponseStream> m_stream;

    QString m_answerText;
    QString m_reasoningText;
    QList<WebSearchSource> m_sources;
    bool m_reasoningPhase = false;
    std::optional<qint64> m_reasoningStartMs;
    std::optional<double> m_reasoningDuration;
    std::unique_ptr<StreamingMarkdownChunker> m_markdownChunker;
    std::unique_ptr<ThinkingTextChunker> m_reasoningChunker;
    std::optional<qint64> m_lastRefreshMs;
    // The length of the answer's and the reasoning's texts at the last refresh.
    qsizetype m_refreshedLength = 0;
    // A refresh held back by the throttle, made when the interval is over
    // whether or not another event comes.
    ScheduledTask m_trailingRefresh;
    bool m_retried = false;

    bool m_hapticsOn = false;
    int m_pulseCount = 0;
    std::optional<qint64> m_lastPulseMs;
    bool m_countResetDone = false;
    bool m_answerStarted = false;
    std::optional<std::pair<QString, qint64>> m_lastSummaryPart;

    // Controller updates queued by events and not yet applied, oldest first.
    std::deque<std::function<void()>> m_pending;

    int m_backgroundToken = 0;
    bool m_started = false;
    bool m_cancelled = false;
    bool m_done = false;
};

}  // namespace quorvel
