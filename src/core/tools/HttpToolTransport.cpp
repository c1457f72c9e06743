#include "tools/HttpToolTransport.h"

#include "tools/JsonRpcCodec.h"

#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quorvel {

using nlohmann::json;

namespace {

// The id of the initialize request that starts a new session: its answer is
// the transport's own and never reaches the session.
const std::string kRenewalId = "quorvel-new-session";

// A request may take the progress cap and a little more; past that nothing
// is waited for on a connection where nothing moves.
constexpr int kPostIdleMs = 11 * 60 * 1000;
// An error page says what it says in its first bytes.
constexpr qsizetype kMaxErrorBody = 64 * 1024;
// A stream of the server's messages that keeps failing is tried again at
// most this far apart.
constexpr auto kMaxListenDelay = std::chrono::seconds(60);
// New sessions in a row without one answer in between.
constexpr int kMaxRenewals = 3;

// What one outgoing message is: its method (the first, for a batch) and the
// ids of the requests in it, as compact JSON.
struct Outgoing {
    std::string method;
    std::set<std::string> requests;
};

Outgoing inspect(const QByteArray& message)
{
    Outgoing out;
    const json parsed = json::parse(message.constData(), message.constData() + message.size(), nullptr, false);
    const auto scan = [&out](const json& m) {
        if (!m.is_object())
            return;
        const auto method = m.find("method");
        if (method == m.end() || !method->is_string())
            return;
        if (out.method.empty())
            out.method = method->get<std::string>();
        if (const auto id = m.find("id"); id != m.end())
            out.requests.insert(id->dump());
    };
    if (parsed.is_array()) {
        for (const json& m : parsed)
            scan(m);
    } else {
        scan(parsed);
    }
    return out;
}

}  // namespace

struct HttpToolTransport::Stream {
    Purpose purpose = Purpose::post;
    std::unique_ptr<HttpExchange> exchange;
    // A POST's message and what is in it.
    QByteArray message;
    std::string method;
    // Requests whose answers this stream may still bring.
    std::set<std::string> pending;
    // The session the request went out in.
    QByteArray session;
    int status = 0;
    bool events = false;
    QByteArray body;
    ServerSentEventsStreamParser parser;
    // Bytes since the last event: a message being read.
    qsizetype unread = 0;
    std::optional<QString> lastEventId;
    std::optional<qint64> retry;
    bool sawEvent = false;
    // Attempts at this stream in a row that brought nothing.
    int attempts = 0;
    bool retired = false;
};

HttpToolTransport::HttpToolTransport(Options options, Clock& clock, QObject* parent)
    : ToolTransport(parent), m_options(std::move(options)), m_clock(clock)
{
}

HttpToolTransport::~HttpToolTransport()
{
    m_listenTimer.cancel();
    m_closeTimer.cancel();
}

QString HttpToolTransport::signInSentence()
{
    return QStringLiteral("This server needs you to sign in.");
}

void HttpToolTransport::start()
{
    if (m_started || m_ended)
        return;
    m_started = true;
    const QString scheme = m_options.url.scheme();
    if (!m_options.url.isValid() || m_options.url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        const QString sentence = QStringLiteral("The tool server's address %1 is not an http or https address.")
                                     .arg(m_options.url.toDisplayString());
        QTimer::singleShot(0, this, [this, sentence] { giveUp(sentence); });
        return;
    }
    // Nothing to connect to before the first message: initialize is the
    // first request, and its failure says whether anyone answers there.
    QTimer::singleShot(0, this, [this] {
        if (!m_ended && !m_closing)
            emit opened();
    });
}

void HttpToolTransport::send(const QByteArray& message)
{
    if (!m_started || m_closing || m_ended)
        return;
    if (m_renewing || m_handshaking) {
        m_waiting.append(message);
        return;
    }
    post(message);
}

void HttpToolTransport::close()
{
    if (m_ended || m_closing)
        return;
    m_closing = true;
    m_listenTimer.cancel();
    for (const auto& stream : m_streams)
        retire(stream.get());
    if (!m_started || m_sessionId.isEmpty()) {
        end(Ending{std::nullopt, QString(), true});
        return;
    }
    // The server may end the session at once rather than when it ages out.
    open(Purpose::end, "DELETE", QByteArray());
    m_closeTimer = m_clock.schedule(m_options.closeWait, this, [this] { end(Ending{std::nullopt, QString(), true}); });
}

void HttpToolTransport::setProtocolVersion(const QString& version)
{
    m_protocolVersion = version.toUtf8();
}

void HttpToolTransport::post(const QByteArray& message)
{
    const Outgoing outgoing = inspect(message);
    if (outgoing.method == "initialize" && !outgoing.requests.contains(json(kRenewalId).dump()))
        m_initialize = message;
    m_outstanding.insert(outgoing.requests.begin(), outgoing.requests.end());
    // Each message travels on a connection of its own, so a server could
    // see the next ones before it: they wait until it has arrived.
    if (outgoing.method == "notifications/initialized")
        m_handshaking = true;
    Stream* stream = open(Purpose::post, "POST", message);
    stream->message = message;
    stream->method = outgoing.method;
    stream->pending = outgoing.requests;
}

HttpToolTransport::Stream* HttpToolTransport::open(Purpose purpose, const QByteArray& method, const QByteArray& body,
                                                   const std::optional<QString>& lastEventId)
{
    BuiltRequest request;
    request.url = m_options.url;
    request.method = method;
    for (const auto& [name, value] : m_options.headers)
        request.setHeader(name, value);
    if (method == "POST") {
        request.setHeader("Content-Type", "application/json");
        request.setHeader("Accept", "application/json, text/event-stream");
    } else if (method == "GET") {
        request.setHeader("Accept", "text/event-stream");
    }
    const bool handshake = method == "POST" && inspect(body).method == "initialize";
    if (!m_sessionId.isEmpty() && !handshake)
        request.setHeader("Mcp-Session-Id", m_sessionId);
    if (!m_protocolVersion.isEmpty() && !handshake)
        request.setHeader("MCP-Protocol-Version", m_protocolVersion);
    if (lastEventId)
        request.setHeader("Last-Event-ID", lastEventId->toUtf8());
    request.body = body;
    request.timeoutMs = purpose == Purpose::listen ? 0 : kPostIdleMs;

    auto owned = std::make_unique<Stream>();
    Stream* stream = owned.get();
    stream->purpose = purpose;
    stream->session = handshake ? QByteArray() : m_sessionId;
    stream->parser.onEventDispatched = [this, stream](ServerSentEventsStreamParser::Event&& e) {
        event(stream, std::move(e));
    };
    stream->parser.onError = [this](ServerSentEventsStreamParser::ParsingError&& error) {
        emit logLine(error.description());
    };
    stream->exchange = HttpExchange::start(std::move(request));
    stream->exchange->onHead = [this, stream](const HTTPResponseInfo& info) { headArrived(stream, info); };
    stream->exchange->onData = [this, stream](const QByteArray& bytes) { dataArrived(stream, bytes); };
    stream->exchange->onFinished = [this, stream](const std::optional<URLError>& error) { finished(stream, error); };
    m_streams.push_back(std::move(owned));
    return stream;
}

void HttpToolTransport::headArrived(Stream* stream, const HTTPResponseInfo& info)
{
    stream->status = info.statusCode;
    stream->events = HttpExchange::header(info, "Content-Type").trimmed().toLower().startsWith("text/event-stream");
    const int status = info.statusCode;
    if (stream->purpose == Purpose::end)
        return;
    if (status == 401) {
        giveUp(signInSentence(), true);
        return;
    }
    if (stream->purpose == Purpose::listen && (status == 405 || status == 404)) {
        // The server has no stream of its own messages (405). A 404 may also
        // mean the session ended; the next message finds that out, and a
        // new session tries the stream again.
        m_serverHasStream = false;
        m_listening = false;
        retire(stream);
        return;
    }
    if (status == 404 && !stream->session.isEmpty()) {
        // The server no longer knows the session: a new one is started and
        // what was refused goes again in it.
        const Purpose purpose = stream->purpose;
        const QByteArray refused = purpose == Purpose::post ? stream->message : QByteArray();
        const QByteArray session = stream->session;
        const std::set<std::string> lost = purpose == Purpose::resume ? stream->pending : std::set<std::string>();
        if (stream->method == "notifications/initialized")
            m_handshaking = false;
        retire(stream);
        if (!lost.empty())
            failRequests(lost, QStringLiteral("The tool server ended the session before it answered."));
        if (m_renewing) {
            if (!refused.isEmpty())
                m_waiting.append(refused);
        } else if (session != m_sessionId) {
            // Refused in a session already replaced.
            if (!refused.isEmpty())
                post(refused);
        } else {
            renewSession(refused);
        }
        return;
    }
    if (status >= 200 && status < 300 && stream->method == "initialize") {
        m_sessionId = HttpExchange::header(info, "Mcp-Session-Id");
        return;
    }
}

void HttpToolTransport::dataArrived(Stream* stream, const QByteArray& bytes)
{
    if (stream->retired || m_ended)
        return;
    if (stream->status < 200 || stream->status >= 300) {
        stream->body.append(bytes.first(std::min(bytes.size(), kMaxErrorBody - stream->body.size())));
        return;
    }
    if (!stream->events) {
        if (bytes.size() > JsonRpcCodec::maxMessageBytes - stream->body.size()) {
            giveUp(JsonRpcCodec::tooLargeSentence());
            return;
        }
        stream->body.append(bytes);
        return;
    }
    // The event being read is held whole until it ends: its size is bounded
    // here, before the parser holds it.
    stream->unread += bytes.size();
    if (stream->unread > JsonRpcCodec::maxMessageBytes + 4096) {
        giveUp(JsonRpcCodec::tooLargeSentence());
        return;
    }
    // Events of one read may end this stream or the whole transport; the
    // parser then reads the rest of the piece with nobody listening.
    stream->parser.processData(bytes);
}

void HttpToolTransport::event(Stream* stream, ServerSentEventsStreamParser::Event&& e)
{
    if (stream->retired || m_ended)
        return;
    stream->unread = 0;
    stream->sawEvent = true;
    stream->attempts = 0;
    if (e.id)
        stream->lastEventId = e.id;
    if (e.retry)
        stream->retry = e.retry;
    if (stream->purpose == Purpose::listen) {
        m_listenFailures = 0;
        if (e.id)
            m_listenEventId = e.id;
        if (e.retry)
            m_listenRetry = std::chrono::milliseconds(*e.retry);
    }
    // An event without data only marks a place to resume from.
    if (e.data.isEmpty())
        return;
    deliver(e.data);
}

void HttpToolTransport::deliver(const QByteArray& message)
{
    const json parsed = json::parse(message.constData(), message.constData() + message.size(), nullptr, false);
    // Streams that brought every answer they were for: the server should end
    // them now, and one that does not costs a connection per request.
    std::vector<Stream*> done;
    const auto answered = [this, &done](const json& m) -> bool {
        if (!m.is_object() || m.contains("method"))
            return false;
        const auto id = m.find("id");
        if (id == m.end())
            return false;
        const std::string key = id->dump();
        if (*id == kRenewalId) {
            m_outstanding.erase(key);
            sessionRenewed(m);
            return true;
        }
        if (m_outstanding.erase(key) > 0)
            m_renewals = 0;
        for (const auto& s : m_streams) {
            if (s->pending.erase(key) > 0 && s->pending.empty() && s->events && s->purpose != Purpose::listen)
                done.push_back(s.get());
        }
        return false;
    };
    if (parsed.is_object() && answered(parsed))
        return;
    if (parsed.is_array()) {
        for (const json& m : parsed)
            answered(m);
    }
    for (Stream* s : done)
        retire(s);
    emit messageReceived(message);
}

void HttpToolTransport::finished(Stream* stream, const std::optional<URLError>& error)
{
    if (stream->retired || m_ended)
        return;
    QPointer<HttpToolTransport> alive(this);
    const int status = stream->status;
    switch (stream->purpose) {
    case Purpose::end:
        retire(stream);
        end(Ending{std::nullopt, QString(), true});
        return;
    case Purpose::listen: {
        if (stream->events)
            stream->parser.finish();
        if (!alive || stream->retired || m_ended)
            return;
        const bool brought = stream->sawEvent;
        retire(stream);
        m_listening = false;
        if (status != 0 && (status < 200 || status >= 300))
            emit logLine(
                QStringLiteral("The tool server's stream of messages answered with HTTP status %1.").arg(status));
        else if (error && status == 0)
            emit logLine(
                QStringLiteral("The tool server's stream of messages could not be opened: %1").arg(error->description));
        m_listenFailures = brought ? 0 : m_listenFailures + 1;
        auto delay = m_listenRetry.value_or(m_options.defaultRetry);
        for (int i = 0; i < std::min(m_listenFailures, 6); ++i)
            delay *= 2;
        listenLater(std::min<std::chrono::milliseconds>(delay, kMaxListenDelay));
        return;
    }
    case Purpose::post:
    case Purpose::resume: break;
    }
    const bool initialized = stream->method == "notifications/initialized";
    if (initialized && m_handshaking) {
        m_handshaking = false;
        // Once the session is under way the server may talk on its own; its
        // stream is asked for before anything else is sent.
        if (status >= 200 && status < 300)
            listen();
        sendWaiting();
        if (!alive || stream->retired || m_ended)
            return;
    }

    if (status == 0) {
        // No answer at all: nobody listens there, or the connection broke.
        if (stream->purpose == Purpose::resume) {
            resumeOrFail(stream, unreachable(error.value_or(URLError())));
            retire(stream);
            return;
        }
        giveUp(unreachable(error.value_or(URLError())));
        return;
    }
    if (status < 200 || status >= 300) {
        const QString sentence = QStringLiteral("The tool server answered with HTTP status %1.").arg(status);
        // A JSON-RPC error sent as the body says more than the status.
        if (stream->purpose == Purpose::post && !stream->body.isEmpty()) {
            const json body =
                json::parse(stream->body.constData(), stream->body.constData() + stream->body.size(), nullptr, false);
            if (body.is_object() && body.contains("error") && body.contains("id") &&
                stream->pending.contains(body["id"].dump()))
                deliver(stream->body);
        }
        if (!alive || stream->retired || m_ended)
            return;
        if (stream->pending.empty() && stream->purpose == Purpose::post)
            emit logLine(QStringLiteral("The tool server refused a message: HTTP status %1.").arg(status));
        const auto pending = stream->pending;
        retire(stream);
        failRequests(pending, sentence);
        return;
    }
    if (stream->events) {
        stream->parser.finish();
        if (!alive || stream->retired || m_ended)
            return;
        resumeOrFail(stream,
                     error ? unreachable(*error) : QStringLiteral("The tool server's stream ended before its answer."));
    } else if (error) {
        const auto pending = stream->pending;
        retire(stream);
        failRequests(pending, unreachable(*error));
        return;
    } else if (!stream->body.trimmed().isEmpty()) {
        deliver(stream->body);
        if (!alive || stream->retired || m_ended)
            return;
    }
    // Left here only by an answer that said nothing of them (a stream picked
    // up again has taken its requests along).
    const auto pending = stream->pending;
    retire(stream);
    failRequests(pending, QStringLiteral("The tool server did not answer the request."));
}

void HttpToolTransport::resumeOrFail(Stream* stream, const QString& why)
{
    std::set<std::string> pending;
    std::set_intersection(stream->pending.begin(), stream->pending.end(), m_outstanding.begin(), m_outstanding.end(),
                          std::inserter(pending, pending.end()));
    if (pending.empty())
        return;
    const int attempts = stream->sawEvent ? 1 : stream->attempts + 1;
    if (!stream->lastEventId || attempts > m_options.maxResumptions) {
        stream->pending.clear();
        failRequests(pending, why);
        return;
    }
    // The answers come on a GET that picks the stream up after its last
    // event; the server said how long to wait first.
    const auto delay = stream->retry ? std::chrono::milliseconds(*stream->retry) : m_options.defaultRetry;
    const QString lastEventId = *stream->lastEventId;
    const auto retry = stream->retry;
    stream->pending.clear();
    m_clock.schedule(delay, this, [this, pending, lastEventId, retry, attempts] {
        if (m_ended || m_closing)
            return;
        std::set<std::string> still;
        std::set_intersection(pending.begin(), pending.end(), m_outstanding.begin(), m_outstanding.end(),
                              std::inserter(still, still.end()));
        if (still.empty())
            return;
        Stream* resumed = open(Purpose::resume, "GET", QByteArray(), lastEventId);
        resumed->pending = still;
        resumed->lastEventId = lastEventId;
        resumed->retry = retry;
        resumed->attempts = attempts;
    });
}

void HttpToolTransport::failRequests(const std::set<std::string>& ids, const QString& sentence)
{
    QPointer<HttpToolTransport> alive(this);
    for (const std::string& key : ids) {
        if (!alive || m_ended)
            return;
        if (m_outstanding.erase(key) == 0)
            continue;
        if (key == json(kRenewalId).dump()) {
            giveUp(QStringLiteral("The tool server ended the session and did not start a new one: %1").arg(sentence));
            return;
        }
        const json id = json::parse(key, nullptr, false);
        const json answer = {
            {"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", -32603}, {"message", sentence.toStdString()}}}};
        emit messageReceived(QByteArray::fromStdString(answer.dump()));
    }
}

void HttpToolTransport::listen()
{
    if (m_listening || !m_serverHasStream || m_renewing || m_closing || m_ended)
        return;
    m_listenTimer.cancel();
    m_listening = true;
    open(Purpose::listen, "GET", QByteArray(), m_listenEventId);
}

void HttpToolTransport::listenLater(std::chrono::milliseconds delay)
{
    if (!m_serverHasStream || m_closing || m_ended)
        return;
    m_listenTimer.cancel();
    m_listenTimer = m_clock.schedule(delay, this, [this] { listen(); });
}

void HttpToolTransport::renewSession(const QByteArray& refused)
{
    if (m_initialize.isEmpty() || ++m_renewals > kMaxRenewals) {
        giveUp(QStringLiteral("The tool server keeps ending its session."));
        return;
    }
    emit logLine(QStringLiteral("The tool server ended the session; starting a new one."));
    m_renewing = true;
    m_sessionId.clear();
    if (!refused.isEmpty())
        m_waiting.append(refused);
    json initialize =
        json::parse(m_initialize.constData(), m_initialize.constData() + m_initialize.size(), nullptr, false);
    initialize["id"] = kRenewalId;
    post(QByteArray::fromStdString(initialize.dump()));
}

void HttpToolTransport::sessionRenewed(const json& answer)
{
    const auto result = answer.find("result");
    if (result == answer.end() || !result->is_object()) {
        const auto error = answer.find("error");
        const std::string message =
            error != answer.end() && error->is_object() ? error->value("message", std::string()) : std::string();
        giveUp(QStringLiteral("The tool server ended the session and did not start a new one: %1")
                   .arg(QString::fromStdString(message)));
        return;
    }
    if (const auto version = result->find("protocolVersion"); version != result->end() && version->is_string())
        m_protocolVersion = QByteArray::fromStdString(version->get<std::string>());
    m_renewing = false;
    m_serverHasStream = true;
    m_listenEventId.reset();
    // What waits goes once the server has the new session's notification.
    m_waiting.removeIf([](const QByteArray& m) { return inspect(m).method == "notifications/initialized"; });
    post(QByteArray::fromStdString(json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}.dump()));
}

void HttpToolTransport::sendWaiting()
{
    while (!m_waiting.isEmpty() && !m_renewing && !m_handshaking && !m_closing && !m_ended)
        post(m_waiting.takeFirst());
}

void HttpToolTransport::retire(Stream* stream)
{
    if (stream->retired)
        return;
    stream->retired = true;
    stream->exchange->cancel();
    // Its callbacks may be what retires it: it goes once they have returned.
    QTimer::singleShot(0, this,
                       [this] { m_streams.remove_if([](const std::unique_ptr<Stream>& s) { return s->retired; }); });
}

void HttpToolTransport::giveUp(const QString& sentence, bool needsSignIn)
{
    end(Ending{std::nullopt, sentence, false, needsSignIn});
}

void HttpToolTransport::end(Ending ending)
{
    if (m_ended)
        return;
    m_ended = true;
    m_listenTimer.cancel();
    m_closeTimer.cancel();
    for (const auto& stream : m_streams)
        retire(stream.get());
    emit closed(ending);
}

QString HttpToolTransport::unreachable(const URLError& error) const
{
    QString detail = error.description.trimmed();
    while (detail.endsWith(QLatin1Char('.')))
        detail.chop(1);
    if (detail.isEmpty())
        detail = QStringLiteral("no answer");
    return QStringLiteral("The tool server at %1 could not be reached (%2).")
        .arg(m_options.url.toDisplayString(QUrl::RemoveUserInfo), detail);
}

}  // namespace quorvel
