/*
 * Runs one JSON-RPC conversation over a send function supplied by the owner. request numbers
 * outgoing requests from 1, records each as a Pending entry with its reply and timer, and sends
 * it; receive decodes each framed message and routes answers to pending entries, the server's
 * requests to registered handlers, and notifications to progress callbacks or onNotification.
 * Every pending request ends through finish, whether answered, failed, timed out, cancelled or
 * closed. While a batch is read, answers collect in m_batchAnswers and go out as one array.
 * silence clears the table, handlers and callbacks.
 */
#include "tools/JsonRpcSession.h"

#include "tools/JsonRpcCodec.h"

#include <QPointer>

namespace quorvel {

using nlohmann::json;

namespace {

QString secondsText(std::chrono::milliseconds timeout)
{
    // 'g' with three significant digits: 1500 ms gives "1.5 seconds", 1000 ms gives "1 second",
    // 12345 ms gives "12.3 seconds".
    const double seconds = double(timeout.count()) / 1000.0;
    const QString number = QString::number(seconds, 'g', 3);
    return number == QLatin1String("1") ? QStringLiteral("1 second") : number + QStringLiteral(" seconds");
}

}  // namespace

JsonRpcSession::JsonRpcSession(Clock& clock, std::function<void(const QByteArray&)> send, QObject* parent)
    : QObject(parent), m_clock(clock), m_send(std::move(send))
{
}

JsonRpcSession::~JsonRpcSession()
{
    // Cancels every timer so none fires into a destroyed session; pending replies are not run.
    for (auto& [id, pending] : m_pending)
        pending.timer.cancel();
}

qint64 JsonRpcSession::request(Request request)
{
    // Ids start at 1 and only increase, so an id is never reused within a session.
    const qint64 id = m_nextId++;
    // Null params become an empty object so _meta can be added; array params cannot take _meta, so
    // no progress token is sent for them, though the progress callback is still stored.
    json params = request.params.is_null() ? json::object() : std::move(request.params);
    if (request.progress && params.is_object())
        params["_meta"]["progressToken"] = id;
    Pending pending;
    pending.method = request.method;
    pending.timeout = request.timeout;
    pending.startedMs = m_clock.monotonicMs();
    pending.reply = std::move(request.reply);
    pending.progress = std::move(request.progress);
    m_pending.emplace(id, std::move(pending));
    // The first timer covers the full timeout from now; progress notifications may later re-arm
    // it.
    armTimer(id, request.timeout);
    send(JsonRpcMessage::request(id, request.method, std::move(params)));
    return id;
}

void JsonRpcSession::notify(const std::string& method, json params)
{
    send(JsonRpcMessage::notification(method, std::move(params)));
}

void JsonRpcSession::cancel(qint64 id, const QString& reason)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // The protocol does not let a client cancel its initialize request.
    if (it->second.method != "initialize")
        notify("notifications/cancelled", {{"requestId", id}, {"reason", reason.toStdString()}});
    finish(id, Outcome{Outcome::Kind::cancelled, {}, 0, QStringLiteral("The call was cancelled.")});
}

void JsonRpcSession::closeAll(const QString& sentence)
{
    // Re-reads begin() each time because finish erases the entry and a reply may change the table;
    // a request sent from a reply during this loop is closed too.
    while (!m_pending.empty())
        finish(m_pending.begin()->first, Outcome{Outcome::Kind::closed, {}, 0, sentence});
}

void JsonRpcSession::handleRequests(const std::string& method, RequestHandler handler)
{
    // Registering the same method again replaces the earlier handler.
    m_handlers[method] = std::move(handler);
}

void JsonRpcSession::respond(const json& id, json result)
{
    send(JsonRpcMessage::resultFor(id, std::move(result)));
}

void JsonRpcSession::respondError(const json& id, int code, const std::string& message)
{
    send(JsonRpcMessage::errorFor(id, code, message));
}

void JsonRpcSession::silence()
{
    // Sets the flag before clearing, so receive stops between messages; pending replies are
    // dropped without being run, and with m_send null any later send is discarded.
    m_silenced = true;
    for (auto& [id, pending] : m_pending)
        pending.timer.cancel();
    m_pending.clear();
    m_handlers.clear();
    m_batchAnswers.reset();
    m_send = nullptr;
    onNotification = nullptr;
    onLog = nullptr;
    onFatal = nullptr;
}

void JsonRpcSession::receive(QByteArrayView bytes)
{
    if (m_silenced)
        return;
    JsonRpcCodec::Decoded decoded = JsonRpcCodec::decode(bytes);
    // A handler, reply or callback may delete the session; alive turns null then, and the loop
    // stops.
    QPointer<JsonRpcSession> alive(this);
    for (const QString& problem : std::as_const(decoded.problems))
        log(problem);
    // A too-large input produces no messages, so only the log lines and onFatal follow.
    if (decoded.tooLarge) {
        if (onFatal)
            onFatal(JsonRpcCodec::tooLargeSentence());
        return;
    }
    // Setting the array is what makes send() collect answers instead of sending them.
    if (decoded.batch)
        m_batchAnswers = json::array();
    for (JsonRpcMessage& message : decoded.messages) {
        if (!alive || m_silenced)
            return;
        handle(std::move(message));
    }
    if (!decoded.batch)
        return;
    // The array is sent only when non-empty; a batch of only notifications and answers sends
    // nothing back.
    json answers = std::move(*m_batchAnswers);
    m_batchAnswers.reset();
    // Answers given later (a form the user fills in) go out on their own.
    if (!answers.empty() && m_send)
        m_send(QByteArray::fromStdString(answers.dump(-1, ' ', false, json::error_handler_t::replace)));
}

void JsonRpcSession::send(const JsonRpcMessage& message)
{
    // Only results and errors are collected; requests and notifications made while a batch is read
    // go out at once.
    const bool answer = message.kind == JsonRpcMessage::Kind::result || message.kind == JsonRpcMessage::Kind::error;
    if (answer && m_batchAnswers) {
        m_batchAnswers->push_back(message.toJson());
        return;
    }
    if (m_send)
        m_send(JsonRpcCodec::encode(message));
}

void JsonRpcSession::handle(JsonRpcMessage&& message)
{
    switch (message.kind) {
    case JsonRpcMessage::Kind::result:
    case JsonRpcMessage::Kind::error: handleAnswer(std::move(message)); return;
    case JsonRpcMessage::Kind::notification: handleNotification(std::move(message)); return;
    case JsonRpcMessage::Kind::request: break;
    }
    // ping is answered before the handler lookup, so a handler registered for "ping" never runs.
    if (message.method == "ping") {
        respond(message.id, json::object());
        return;
    }
    const auto handler = m_handlers.find(message.method);
    if (handler == m_handlers.end()) {
        respondError(message.id, JsonRpcErrorCode::methodNotFound, "Method not found: " + message.method);
        return;
    }
    // The handler gets the id so it can answer through respond or respondError, now or later; null
    // params arrive as an empty object.
    handler->second(message.id, message.params.is_null() ? json::object() : message.params);
}

void JsonRpcSession::handleAnswer(JsonRpcMessage&& message)
{
    // A null id reaches here only on an error, and it cannot match any request of ours.
    if (message.id.is_null()) {
        log(QStringLiteral("The tool server could not read a message of ours: %1")
                .arg(QString::fromStdString(message.errorMessage)));
        return;
    }
    // Our ids are integers, so a string id never matches: "5" is not 5, and such an answer is
    // logged and dropped.
    const auto it = message.id.is_number_integer() ? m_pending.find(message.id.get<qint64>()) : m_pending.end();
    if (it == m_pending.end()) {
        log(QStringLiteral("The tool server answered a request that is not waiting for an answer (id %1); "
                           "the answer was dropped.")
                .arg(QString::fromStdString(message.id.dump(-1, ' ', false, json::error_handler_t::replace))));
        return;
    }
    const qint64 id = it->first;
    if (message.kind == JsonRpcMessage::Kind::result) {
        finish(id, Outcome{Outcome::Kind::answered, std::move(message.result), 0, {}});
        return;
    }
    const QString text = QString::fromStdString(message.errorMessage);
    // An empty message from the server becomes a sentence built from the code.
    finish(id, Outcome{Outcome::Kind::failed,
                       {},
                       message.errorCode,
                       text.isEmpty() ? QStringLiteral("The tool server reported an error (%1).").arg(message.errorCode)
                                      : text});
}

void JsonRpcSession::handleNotification(JsonRpcMessage&& message)
{
    // The rate limit covers every notification, progress included.
    if (!admitNotification())
        return;
    if (message.method == "notifications/progress" && message.params.is_object()) {
        const json& params = message.params;
        const auto token = params.find("progressToken");
        // A token that is not an integer, or matches no pending request with a progress callback,
        // is ignored without a log line.
        if (token == params.end() || !token->is_number_integer())
            return;
        const auto it = m_pending.find(token->get<qint64>());
        if (it == m_pending.end() || !it->second.progress)
            return;
        Progress progress;
        if (const auto p = params.find("progress"); p != params.end() && p->is_number())
            progress.progress = p->get<double>();
        if (const auto t = params.find("total"); t != params.end() && t->is_number())
            progress.total = t->get<double>();
        if (const auto m = params.find("message"); m != params.end() && m->is_string())
            progress.message = QString::fromStdString(m->get<std::string>());
        const Pending& pending = it->second;
        const qint64 now = m_clock.monotonicMs();
        const qint64 capAt = pending.startedMs + progressCap.count();
        // Re-arms to the full timeout from now, but never past ten minutes from the start. With a
        // 60 s timeout and progress at 590 s: min(650 s, 600 s) − 590 s = 10 s. A negative result
        // is clamped to zero by armTimer.
        armTimer(it->first, std::chrono::milliseconds(std::min(now + pending.timeout.count(), capAt) - now));
        // Copies the callback before calling it, so a callback that cancels the request, and
        // thereby erases the entry, does not destroy the function while it runs.
        const auto report = pending.progress;
        report(progress);
        return;
    }
    if (onNotification)
        onNotification(message.method, message.params.is_null() ? json::object() : message.params);
}

bool JsonRpcSession::admitNotification()
{
    const qint64 now = m_clock.monotonicMs();
    // Fixed one-second windows, each starting at the first notification after the last one ended;
    // -1 means no window yet.
    if (m_windowStartMs < 0 || now - m_windowStartMs >= 1000) {
        m_windowStartMs = now;
        m_windowCount = 0;
    }
    ++m_windowCount;
    if (m_windowCount <= notificationsPerSecond)
        return true;
    // Logs once per window, at the 1001st notification.
    if (m_windowCount == notificationsPerSecond + 1)
        log(QStringLiteral("The tool server sent more than 1,000 notifications in a second; the rest of that "
                           "second were dropped."));
    return false;
}

void JsonRpcSession::armTimer(qint64 id, std::chrono::milliseconds delay)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    it->second.timer.cancel();
    // dueMs records when the timer falls due, with negative delays clamped to zero; timeOut
    // reports from it.
    it->second.dueMs = m_clock.monotonicMs() + std::max<qint64>(delay.count(), 0);
    it->second.timer =
        m_clock.schedule(std::max(delay, std::chrono::milliseconds(0)), this, [this, id] { timeOut(id); });
}

void JsonRpcSession::timeOut(qint64 id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const Pending& pending = it->second;
    // What the server was given, not when the timer happened to run.
    const qint64 waited = pending.dueMs - pending.startedMs;
    if (pending.method != "initialize")
        notify("notifications/cancelled", {{"requestId", id}, {"reason", "timed out"}});
    finish(id, Outcome{Outcome::Kind::timedOut,
                       {},
                       0,
                       QStringLiteral("The tool server did not answer in %1.")
                           .arg(secondsText(std::chrono::milliseconds(waited)))});
}

void JsonRpcSession::finish(qint64 id, Outcome outcome)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending pending = std::move(it->second);
    m_pending.erase(it);
    pending.timer.cancel();
    if (pending.reply)
        pending.reply(outcome);
}

void JsonRpcSession::log(const QString& line)
{
    // Without onLog, lines are dropped.
    if (onLog)
        onLog(line);
}

}  // namespace quorvel
