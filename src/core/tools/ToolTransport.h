#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace quorvel {

// How messages reach one tool server and come back, whatever carries them.
// A transport frames messages and reports the end of the connection; the
// meaning of the messages is the session's.
class ToolTransport : public QObject {
    Q_OBJECT
public:
    // Why a transport closed.
    struct Ending {
        // The exit code of a server process that stopped by itself (128 plus
        // the signal for one that was killed).
        std::optional<int> exitCode;
        // A sentence when the transport gave up (could not start, a message
        // over the size limit); empty when the server simply stopped.
        QString failure;
        // We asked for it (close()).
        bool requested = false;
        // The server wants the user signed in (failure says so).
        bool needsSignIn = false;
    };

    using QObject::QObject;
    ~ToolTransport() override = default;

    // Starts connecting without blocking; opened() or closed() follows.
    virtual void start() = 0;
    // One message, without framing. Messages before opened() are dropped.
    virtual void send(const QByteArray& message) = 0;
    // An orderly end; closed() follows once the server is gone.
    virtual void close() = 0;
    // The protocol revision the server agreed on at initialize, for
    // transports that state it on every message.
    virtual void setProtocolVersion(const QString& version) { Q_UNUSED(version); }

signals:
    void opened();
    void messageReceived(const QByteArray& message);
    // A line for the server's log (a stdio server's standard error, lines
    // the transport skipped).
    void logLine(const QString& line);
    void closed(const quorvel::ToolTransport::Ending& ending);
};

}  // namespace quorvel
