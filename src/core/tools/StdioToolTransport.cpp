#include "tools/StdioToolTransport.h"

#include "tools/JsonRpcCodec.h"

#include <QDir>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quorvel {

namespace {

// A line of standard error longer than this is logged in pieces.
constexpr qsizetype maxErrorLine = 4096;

}  // namespace

StdioToolTransport::StdioToolTransport(Options options, Clock& clock, QObject* parent)
    : ToolTransport(parent), m_options(std::move(options)), m_clock(clock)
{
}

StdioToolTransport::~StdioToolTransport()
{
    m_terminate.cancel();
    m_kill.cancel();
    closeInput();
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            signalGroup(SIGKILL);
            m_process->waitForFinished(2000);
        }
    }
}

void StdioToolTransport::start()
{
    if (m_process || m_ended)
        return;
    if (!m_options.workingFolder.isEmpty() && !QDir(m_options.workingFolder).exists()) {
        const QString sentence =
            QStringLiteral("The tool server's working folder %1 does not exist.").arg(m_options.workingFolder);
        QTimer::singleShot(0, this, [this, sentence] { end(Ending{std::nullopt, sentence, false}); });
        return;
    }
    // The server's standard input is a pipe of our own rather than QProcess's:
    // a message then goes out in one write, at once, where QProcess would
    // buffer it and wait for the event loop to tell it the pipe is writable
    // (a turn of the loop, and the poll set changed twice, per message).
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        const QString sentence = QStringLiteral("The tool server could not be started: %1")
                                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        QTimer::singleShot(0, this, [this, sentence] { end(Ending{std::nullopt, sentence, false}); });
        return;
    }
    // A server that has closed its input must give us EPIPE on the next
    // write, not a signal that ends the app (QProcess asks for this too, but
    // our writes do not go through it).
    static const bool pipeSignalIgnored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    Q_UNUSED(pipeSignalIgnored);
    const int childInput = input[0];
    m_input = input[1];
    ::fcntl(m_input, F_SETFL, ::fcntl(m_input, F_GETFL) | O_NONBLOCK);
    m_process = new QProcess(this);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProgram(m_options.command);
    m_process->setArguments(m_options.arguments);
    if (!m_options.workingFolder.isEmpty())
        m_process->setWorkingDirectory(m_options.workingFolder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = m_options.environment.cbegin(); it != m_options.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    m_process->setProcessEnvironment(environment);
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: only async-signal-safe calls.
    m_process->setChildProcessModifier([parent, childInput] {
        // Our pipe's reading end over the null device QProcess gave it; the
        // pipe's own descriptors close on exec.
        if (::dup2(childInput, STDIN_FILENO) < 0)
            ::_exit(127);
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The app may have died before the signal was asked for.
        if (::getppid() != parent)
            ::_exit(127);
    });
    connect(m_process, &QProcess::started, this, [this] {
        m_pid = m_process->processId();
        if (m_closing) {
            signalGroup(SIGKILL);
            return;
        }
        emit opened();
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &StdioToolTransport::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &StdioToolTransport::readErrors);
    connect(m_process, &QProcess::finished, this, &StdioToolTransport::processFinished);
    connect(m_process, &QProcess::errorOccurred, this, &StdioToolTransport::processFailed);
    m_process->start(QIODevice::ReadOnly);
    // The child has its copy (or never came to be): ours would keep the
    // server from ever seeing its input end.
    ::close(childInput);
}

void StdioToolTransport::send(const QByteArray& message)
{
    if (!m_process || m_closing || m_pid == 0 || m_input < 0 || m_process->state() != QProcess::Running)
        return;
    const bool waiting = !m_unwritten.isEmpty();
    m_unwritten.append(message);
    m_unwritten.append('\n');
    if (!waiting)
        writeInput();
}

void StdioToolTransport::writeInput()
{
    qsizetype written = 0;
    while (written < m_unwritten.size()) {
        const ssize_t n = ::write(m_input, m_unwritten.constData() + written, size_t(m_unwritten.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The server closed its input (EPIPE): what it does next, exiting
        // most likely, is what we report.
        m_unwritten.clear();
        closeInput();
        return;
    }
    m_unwritten.remove(0, written);
    if (m_unwritten.isEmpty()) {
        if (m_inputReady)
            m_inputReady->setEnabled(false);
        return;
    }
    // The pipe is full: the rest goes when the server has read some.
    if (!m_inputReady) {
        m_inputReady = new QSocketNotifier(m_input, QSocketNotifier::Write, this);
        connect(m_inputReady, &QSocketNotifier::activated, this, &StdioToolTransport::writeInput);
    }
    m_inputReady->setEnabled(true);
}

void StdioToolTransport::closeInput()
{
    if (m_inputReady) {
        m_inputReady->setEnabled(false);
        m_inputReady->deleteLater();
        m_inputReady = nullptr;
    }
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
}

void StdioToolTransport::close()
{
    if (m_ended || m_closing)
        return;
    m_closing = true;
    if (!m_process || m_process->state() == QProcess::NotRunning) {
        end(Ending{std::nullopt, QString(), true});
        return;
    }
    if (m_pid == 0) {
        // Still starting: nothing to be orderly with.
        m_process->kill();
        return;
    }
    // What is still waiting to go would only keep the server from seeing its
    // input end.
    m_unwritten.clear();
    closeInput();
    const auto grace = m_options.terminateGrace;
    m_terminate = m_clock.schedule(grace, this, [this] { signalGroup(SIGTERM); });
    m_kill = m_clock.schedule(grace * 2, this, [this] { signalGroup(SIGKILL); });
}

void StdioToolTransport::readOutput()
{
    if (!m_process)
        return;
    m_output += m_process->readAllStandardOutput();
    QPointer<StdioToolTransport> alive(this);
    qsizetype from = 0;
    while (!m_ended) {
        // A long line arrives in many pieces: look for its end only in what is new.
        const qsizetype newline = m_output.indexOf('\n', std::max(from, m_outputScanned));
        if (newline < 0) {
            m_outputScanned = m_output.size();
            break;
        }
        QByteArrayView line(m_output.constData() + from, newline - from);
        from = newline + 1;
        if (line.size() > JsonRpcCodec::maxMessageBytes) {
            giveUp(JsonRpcCodec::tooLargeSentence());
            return;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        emit messageReceived(line.toByteArray());
        if (!alive)
            return;
    }
    m_output.remove(0, from);
    m_outputScanned = std::max<qsizetype>(0, m_outputScanned - from);
    if (m_output.size() > JsonRpcCodec::maxMessageBytes)
        giveUp(JsonRpcCodec::tooLargeSentence());
}

void StdioToolTransport::readErrors()
{
    if (!m_process)
        return;
    m_errors += m_process->readAllStandardError();
    qsizetype from = 0;
    while (true) {
        const qsizetype newline = m_errors.indexOf('\n', from);
        if (newline < 0) {
            if (m_errors.size() - from <= maxErrorLine)
                break;
            emit logLine(QString::fromUtf8(m_errors.mid(from, maxErrorLine)));
            from += maxErrorLine;
            continue;
        }
        const qsizetype length = std::min(newline - from, maxErrorLine);
        QByteArray line = m_errors.mid(from, length);
        if (line.endsWith('\r'))
            line.chop(1);
        from = newline + 1;
        emit logLine(QString::fromUtf8(line));
    }
    m_errors.remove(0, from);
}

void StdioToolTransport::processFinished(int exitCode, QProcess::ExitStatus status)
{
    readOutput();
    readErrors();
    if (!m_errors.isEmpty()) {
        emit logLine(QString::fromUtf8(m_errors));
        m_errors.clear();
    }
    // What the server left running in its group goes with it: asked to end
    // when the server ended by itself, made to when we were closing it (its
    // share of patience is spent, and nothing would be left to come back to).
    signalGroup(m_closing ? SIGKILL : SIGTERM);
    const int code = status == QProcess::CrashExit ? 128 + exitCode : exitCode;
    end(Ending{code, m_failure, m_closing && m_failure.isEmpty()});
}

void StdioToolTransport::processFailed(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    end(Ending{std::nullopt, QStringLiteral("The tool server could not be started: %1").arg(m_process->errorString()),
               false});
}

void StdioToolTransport::signalGroup(int signal)
{
    if (m_pid <= 0)
        return;
    if (::kill(-pid_t(m_pid), signal) != 0 && m_process && m_process->state() != QProcess::NotRunning)
        ::kill(pid_t(m_pid), signal);
}

void StdioToolTransport::giveUp(const QString& sentence)
{
    if (m_ended || !m_failure.isEmpty())
        return;
    m_failure = sentence;
    m_output.clear();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        signalGroup(SIGKILL);
        return;
    }
    end(Ending{std::nullopt, sentence, false});
}

void StdioToolTransport::end(Ending ending)
{
    if (m_ended)
        return;
    m_ended = true;
    m_terminate.cancel();
    m_kill.cancel();
    m_unwritten.clear();
    closeInput();
    m_pid = 0;
    emit closed(ending);
}

}  // namespace quorvel
