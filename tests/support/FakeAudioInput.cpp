/*
 * Stands in for the platform's microphone in tests. install() registers a factory that makes
 * Recorder objects and a Permission, both tied to one shared FakeAudioInput that holds the
 * settings and counters. At most one recorder is marked running at a time, through m_running: a
 * successful start() sets it, and stop(), lose() or the recorder's destruction clears it. The
 * permission answers on a later event loop turn with the value granted had when it was asked.
 */
#include "support/FakeAudioInput.h"

#include "platform/Platform.h"

#include <QFile>
#include <QTimer>

namespace quorvel::test {

class FakeAudioInput::Recorder : public AudioRecorder {
public:
    explicit Recorder(std::shared_ptr<FakeAudioInput> input) : m_input(std::move(input)) {}
    ~Recorder() override
    {
        // Clears the pointer only when this recorder is the running one, so a destroyed recorder
        // is never left reachable from loseInput().
        if (m_input->m_running == this)
            m_input->m_running = nullptr;
    }

    std::optional<QString> start(const QString& path, const AudioRecordingSettings&) override
    {
        // The start is counted and its path recorded even when it then fails with startError.
        ++m_input->starts;
        m_input->paths << path;
        if (m_input->startError)
            return m_input->startError;
        m_path = path;
        QFile file(path);
        file.open(QIODevice::WriteOnly);  // the file exists while recording, as with a real one
        m_input->m_running = this;
        return std::nullopt;
    }

    void stop() override
    {
        if (m_input->m_running != this)
            return;
        ++m_input->stops;
        QFile file(m_path);
        // Overwrites the empty file made at start with the fake audio bytes.
        if (file.open(QIODevice::WriteOnly))
            file.write(m_input->recorded);
        m_input->m_running = nullptr;
    }

    void lose()
    {
        // Cleared before onFailure runs, so the handler already sees isRunning() as false.
        m_input->m_running = nullptr;
        if (onFailure)
            onFailure(QStringLiteral("the fake input went away"));
    }

private:
    std::shared_ptr<FakeAudioInput> m_input;
    QString m_path;
};

class FakeAudioInput::Permission : public MicrophonePermission {
public:
    explicit Permission(std::shared_ptr<FakeAudioInput> input) : m_input(std::move(input)) {}
    void request(QObject* context, std::function<void(bool)> answer) override
    {
        const bool granted = m_input->granted;
        // Queued to the next event loop turn with context as receiver, so the answer is dropped if
        // context is destroyed first.
        QTimer::singleShot(0, context, [answer = std::move(answer), granted] { answer(granted); });
    }

private:
    std::shared_ptr<FakeAudioInput> m_input;
};

std::shared_ptr<FakeAudioInput> FakeAudioInput::install()
{
    auto input = std::make_shared<FakeAudioInput>();
    std::weak_ptr<FakeAudioInput> weak = input;
    // The factory holds only a weak reference to the input, while the permission below holds a
    // strong one.
    Platform::installAudioRecorderFactory([weak]() -> std::unique_ptr<AudioRecorder> {
        return std::make_unique<Recorder>(weak.lock());
    });
    Platform::installMicrophonePermission(std::make_shared<Permission>(input));
    return input;
}

void FakeAudioInput::uninstall()
{
    Platform::installAudioRecorderFactory({});
    Platform::installMicrophonePermission({});
}

void FakeAudioInput::loseInput()
{
    if (m_running)
        m_running->lose();
}

}  // namespace quorvel::test
