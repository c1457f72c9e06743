#pragma once

#include "client/ClientError.h"
#include "client/ServerSentEventsStreamParser.h"
#include "platform/Clock.h"
#include "tools/HttpExchange.h"
#include "tools/ToolTransport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quorvel {

// A tool server at an HTTP address (the protocol's Streamable HTTP): every
// message we send is a POST whose answer is either one JSON message or an
// event stream of messages; the server's own messages also come on a GET
// stream kept open beside them. Requests run on the client's libcurl worker
// like every other request of the app.
//
// The transport keeps the session the server assigns at initialize
// (Mcp-Session-Id) and starts a new one by itself when the server forgets
// it (404), resending what was refused. A stream cut before its answer came
// is picked up again from the last event seen (Last-Event-ID), after the
// pause the server asked for (retry). No answer is ever waited for without
// end: one that cannot come any more fails its request.
class HttpToolTransport final : public ToolTransport {
    Q_OBJECT
public:
    struct Options {
        QUrl url;
        // Sent with every request (the entry's secret headers).
        QList<QPair<QByteArray, QByteArray>> headers;
        // The pause before a stream is picked up again when the server named none.
        std::chrono::milliseconds defaultRetry = std::chrono::seconds(1);
        // Failed attempts at a stream in a row before its requests fail.
        int maxResumptions = 5;
        // How long closing waits for the server to end the session (DELETE).
        std::chrono::milliseconds closeWait = std::chrono::seconds(2);
    };

    HttpToolTransport(Options options, Clock& clock, QObject* parent = nullptr);
    ~HttpToolTransport() override;

    void start() override;
    void send(const QByteArray& message) override;
    void close() override;
    void setProtocolVersion(const QString& version) override;

    // The session the server assigned; empty before initialize or without one.
    QByteArray sessionId() const { return m_sessionId; }

    static QString signInSentence();

private:
    struct Stream;
    enum class Purpose { post, listen, resume, end };

    void post(const QByteArray& message);
    Stream* open(Purpose purpose, const QByteArray& method, const QByteArray& body,
                 const std::optional<QString>& lastEventId = std::nullopt);
    void headArrived(Stream* stream, const HTTPResponseInfo& info);
    void dataArrived(Stream* stream, const QByteArray& bytes);
    void finished(Stream* stream, const std::optional<URLError>& error);
    void event(Stream* stream, ServerSentEventsStreamParser::Event&& event);
    void deliver(const QByteArray& message);
    // A stream that ended before the answers to its requests: picked up
    // again from its last event, or its requests fail.
    void resumeOrFail(Stream* stream, const QString& why);
    void failRequests(const std::set<std::string>& ids, const QString& sentence);
    void listen();
    void listenLater(std::chrono::milliseconds delay);
    void renewSession(const QByteArray& refused);
    void sendWaiting();
    void sessionRenewed(const nlohmann::json& answer);
    void retire(Stream* stream);
    void giveUp(const QString& sentence, bool needsSignIn = false);
    void end(Ending ending);
    QString unreachable(const URLError& error) const;

    Options m_options;
    Clock& m_clock;
    std::list<std::unique_ptr<Stream>> m_streams;
    QByteArray m_sessionId;
    QByteArray m_protocolVersion;
    // Our requests not yet answered, as compact JSON ids.
    std::set<std::string> m_outstanding;
    // Our initialize request, sent again when the server starts a new session.
    QByteArray m_initialize;
    // While a new session starts, or the notification that it has begun is
    // on its way: what waits to be sent in it.
    bool m_renewing = false;
    bool m_handshaking = false;
    QList<QByteArray> m_waiting;
    int m_renewals = 0;
    // The GET stream of the server's own messages.
    bool m_listening = false;
    bool m_serverHasStream = true;
    std::optional<QString> m_listenEventId;
    std::optional<std::chrono::milliseconds> m_listenRetry;
    int m_listenFailures = 0;
    ScheduledTask m_listenTimer;
    ScheduledTask m_closeTimer;
    bool m_started = false;
    bool m_closing = false;
    bool m_ended = false;
};

}  // namespace quorvel
