#pragma once

#include "platform/Clock.h"
#include "tools/JsonRpcMessage.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quorvel {

// One side of a JSON-RPC conversation with a tool server: it numbers our
// requests, matches the answers to them, runs their time-outs, answers the
// server's requests through handlers and passes notifications on. It knows
// nothing of how messages travel: it sends through a function and is given
// each message the transport received.
class JsonRpcSession : public QObject {
    Q_OBJECT
public:
    // A progress notification gives a call more time, never past this.
    static constexpr std::chrono::milliseconds progressCap = std::chrono::minutes(10);
    // Notifications past this many in one second are dropped until it ends.
    static constexpr int notificationsPerSecond = 1000;

    // How a request ended.
    struct Outcome {
        enum class Kind { answered, failed, timedOut, cancelled, closed };
        Kind kind = Kind::answered;
        nlohmann::json result;
        // For failed: the code and message the server sent.
        int errorCode = 0;
        // A sentence for every kind but answered.
        QString sentence;

        bool ok() const { return kind == Kind::answered; }
    };
    using Reply = std::function<void(const Outcome&)>;
    struct Progress {
        double progress = 0;
        std::optional<double> total;
        QString message;
    };

    struct Request {
        std::string method;
        nlohmann::json params = nlohmann::json::object();
        std::chrono::milliseconds timeout = std::chrono::seconds(60);
        Reply reply;
        // When set, the request asks for progress notifications, and each one
        // moves its time-out forward.
        std::function<void(const Progress&)> progress;
    };

    // A request of the server's: answer it with respond() or respondError().
    using RequestHandler = std::function<void(const nlohmann::json& id, const nlohmann::json& params)>;

    JsonRpcSession(Clock& clock, std::function<void(const QByteArray&)> send, QObject* parent = nullptr);
    ~JsonRpcSession() override;

    // Returns the request's id. The reply runs exactly once, never from
    // inside this call.
    qint64 request(Request request);
    void notify(const std::string& method, nlohmann::json params = nlohmann::json::object());
    // Ends a request of ours: the server is told (notifications/cancelled)
    // and the reply runs with a cancelled outcome. Unknown ids do nothing.
    void cancel(qint64 id, const QString& reason);
    // Every request in flight ends with sentence (the server went away).
    void closeAll(const QString& sentence);

    void handleRequests(const std::string& method, RequestHandler handler);
    void respond(const nlohmann::json& id, nlohmann::json result);
    void respondError(const nlohmann::json& id, int code, const std::string& message);

    // One framed message as the transport received it.
    void receive(QByteArrayView bytes);

    int pendingCount() const { return int(m_pending.size()); }

    // The conversation is over for its owner: requests in flight are
    // dropped without replies, and nothing is sent or passed on any more,
    // not even the rest of a batch being read.
    void silence();

    // Notifications of the server (method, params), after the ones the
    // session handles itself (progress, cancellation of our requests).
    std::function<void(const std::string& method, const nlohmann::json& params)> onNotification;
    // Something the server's log should show.
    std::function<void(const QString& line)> onLog;
    // The server sent something that ends the conversation (a message over
    // the size limit): the sentence to close it with.
    std::function<void(const QString& sentence)> onFatal;

private:
    struct Pending {
        std::string method;
        std::chrono::milliseconds timeout;
        qint64 startedMs = 0;
        // When the time-out falls due, on the clock's monotonic reading.
        qint64 dueMs = 0;
        Reply reply;
        std::function<void(const Progress&)> progress;
        ScheduledTask timer;
    };

    void send(const JsonRpcMessage& message);
    void handle(JsonRpcMessage&& message);
    void handleAnswer(JsonRpcMessage&& message);
    void handleNotification(JsonRpcMessage&& message);
    bool admitNotification();
    void armTimer(qint64 id, std::chrono::milliseconds delay);
    void timeOut(qint64 id);
    // Takes the request out of the table first, so a reply that sends
    // another request or closes the session finds a consistent table.
    void finish(qint64 id, Outcome outcome);
    void log(const QString& line);

    Clock& m_clock;
    std::function<void(const QByteArray&)> m_send;
    qint64 m_nextId = 1;
    std::map<qint64, Pending> m_pending;
    std::map<std::string, RequestHandler> m_handlers;
    qint64 m_windowStartMs = -1;
    int m_windowCount = 0;
    bool m_silenced = false;
    // While a batch is read: the answers to its requests, sent together.
    std::optional<nlohmann::json> m_batchAnswers;
};

}  // namespace quorvel
