#pragma once

#include "platform/Clock.h"
#include "tools/ElicitationForm.h"
#include "tools/JsonRpcSession.h"
#include "tools/ServerLog.h"
#include "tools/ToolCallResult.h"
#include "tools/ToolDescription.h"
#include "tools/ToolServerSettings.h"
#include "tools/ToolServerState.h"
#include "tools/ToolTransport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace quorvel {

// The client of one tool server: it starts the transport, agrees on a
// protocol revision, keeps the list of tools current, calls them, and
// publishes what the server asks of the user (forms to fill in). Failures
// never leave it: each becomes the state's sentence or a call's.
class ToolServer : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::ToolServerState state READ state NOTIFY stateChanged)
public:
    // The revision we ask for first, then the older ones we still speak.
    static const QStringList protocolVersions;

    using TransportFactory = std::function<std::unique_ptr<ToolTransport>()>;

    struct CallOutcome {
        // Set when the tool answered (isError included).
        std::optional<ToolCallResult> result;
        // Otherwise why the call failed, as a sentence.
        QString failure;
    };
    using CallReply = std::function<void(const CallOutcome&)>;

    struct Elicitation {
        int key = 0;
        QString message;
        ElicitationForm form;
    };
    enum class ElicitationAction { accept, decline, cancel };

    ToolServer(ToolServerSettings settings, TransportFactory transports, Clock& clock, QObject* parent = nullptr);
    ~ToolServer() override;

    ToolServerState state() const { return m_state; }
    const QList<ToolDescription>& tools() const { return m_tools; }
    QStringList log() const { return m_log.lines(); }
    // The revision the server agreed on, once it is ready.
    QString protocolVersion() const { return m_protocolVersion; }

    void start();
    // Ends the server (orderly, in the background); calls in flight fail.
    void stop();
    // Whether a server stop() (or a failure) let go of is still ending in
    // the background; ended() follows once none is.
    bool isEnding() const { return m_ending > 0; }

    // Returns the call's id for cancelCall(), or 0 when the server is not
    // ready (the reply then follows on its own with the reason). The reply
    // runs exactly once (unless this object goes first) and never from
    // inside this call.
    qint64 callTool(const QString& name, nlohmann::json arguments, CallReply reply,
                    std::function<void(const JsonRpcSession::Progress&)> progress = {});
    void cancelCall(qint64 id);
    // Empty sentence when the server answered.
    void ping(std::function<void(const QString& failure)> done);

    QList<Elicitation> elicitations() const { return m_elicitations; }
    // Empty when the answer went out; otherwise the sentence saying what to
    // fix, and the form stays open.
    QString answerElicitation(int key, ElicitationAction action, const nlohmann::json& entered = nlohmann::json());

signals:
    void stateChanged();
    void toolsChanged();
    void logChanged();
    void elicitationsChanged();
    // The last server still ending in the background is gone (a server at
    // an address has been told that the session ends).
    void ended();

private:
    void transportOpened();
    void transportClosed(const ToolTransport::Ending& ending);
    void initialize();
    void initialized(const JsonRpcSession::Outcome& outcome);
    void listTools();
    // A change reported once ready: listed now, or when the pause between
    // listings has passed.
    void listToolsAgain();
    void listPage(const std::string& cursor, std::shared_ptr<QList<ToolDescription>> found, int page);
    void toolsListed(QList<ToolDescription> tools);
    void notification(const std::string& method, const nlohmann::json& params);
    void elicit(const nlohmann::json& id, const nlohmann::json& params);
    // The decoder sorts an object's keys; a form's fields keep the server's
    // order, read again from the message being received.
    nlohmann::ordered_json orderedSchema(const nlohmann::json& id) const;
    void fail(const QString& sentence);
    // closed: the transport has already ended.
    void detachTransport(bool closed = false);
    void setState(ToolServerState state);
    void appendLog(const QString& line);
    void clearElicitations();

    ToolServerSettings m_settings;
    TransportFactory m_transports;
    Clock& m_clock;
    std::unique_ptr<ToolTransport> m_transport;
    std::unique_ptr<JsonRpcSession> m_session;
    ToolServerState m_state;
    QList<ToolDescription> m_tools;
    ServerLog m_log;
    QString m_protocolVersion;
    bool m_listsTools = false;
    bool m_listing = false;
    bool m_listAgain = false;
    // When the last listing for a reported change started.
    qint64 m_changeListedAtMs = std::numeric_limits<qint64>::min() / 2;
    ScheduledTask m_nextListing;
    int m_listingsWhileStarting = 0;
    QList<Elicitation> m_elicitations;
    // The JSON-RPC id of each open form's request, by key.
    QList<std::pair<int, nlohmann::json>> m_elicitationIds;
    int m_nextElicitationKey = 1;
    // The message the session is reading, while it reads it.
    QByteArray m_receiving;
    int m_ending = 0;
};

}  // namespace quorvel
