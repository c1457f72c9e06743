#pragma once

#include "platform/Clock.h"
#include "tools/ToolTransport.h"

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <memory>

class QSocketNotifier;

namespace quorvel {

// A tool server as a child process: newline-delimited JSON on its standard
// input and output, its standard error kept as its log.
//
// Each server runs in a process group of its own, so that what a wrapper
// (npx, a shell script) starts goes with it. The child asks for a
// parent-death signal; Linux sends it when the *thread* that forked the child
// ends, so start() must run on a thread that lives as long as the app (the
// main thread). Starting never waits for the program: the fork returns at
// once and everything after arrives as events.
class StdioToolTransport final : public ToolTransport {
    Q_OBJECT
public:
    struct Options {
        QString command;
        QStringList arguments;
        // Added to (and overriding) our own environment.
        QHash<QString, QString> environment;
        // Empty: ours.
        QString workingFolder;
        // After stdin is closed, how long the server has before SIGTERM to its
        // group, and again before SIGKILL.
        std::chrono::milliseconds terminateGrace = std::chrono::seconds(2);
    };

    StdioToolTransport(Options options, Clock& clock, QObject* parent = nullptr);
    ~StdioToolTransport() override;

    void start() override;
    void send(const QByteArray& message) override;
    void close() override;

    // The server's process id while it runs, else 0.
    qint64 processId() const { return m_pid; }

private:
    void writeInput();
    void closeInput();
    void readOutput();
    void readErrors();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void processFailed(QProcess::ProcessError error);
    void signalGroup(int signal);
    void giveUp(const QString& sentence);
    void end(Ending ending);

    Options m_options;
    Clock& m_clock;
    QProcess* m_process = nullptr;
    qint64 m_pid = 0;
    // Our end of the server's standard input, and what it has not taken yet.
    int m_input = -1;
    QByteArray m_unwritten;
    QSocketNotifier* m_inputReady = nullptr;
    QByteArray m_output;
    // How much of m_output is known to hold no line end.
    qsizetype m_outputScanned = 0;
    QByteArray m_errors;
    bool m_closing = false;
    bool m_ended = false;
    QString m_failure;
    ScheduledTask m_terminate;
    ScheduledTask m_kill;
};

}  // namespace quorvel
