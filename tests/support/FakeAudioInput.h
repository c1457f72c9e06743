#pragma once

#include "platform/AudioRecorder.h"
#include "platform/MicrophonePermission.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorvel::test {

// A microphone for tests: recorders made by recorderFactory() write
// `recorded` into their file when stopped, or fail to start with
// `startError`. The permission answers `granted`. loseInput() makes the
// running recording end by itself, as when a device is unplugged.
class FakeAudioInput : public std::enable_shared_from_this<FakeAudioInput> {
public:
    QByteArray recorded = "fake AAC audio";
    std::optional<QString> startError;
    bool granted = true;

    int starts = 0;
    int stops = 0;
    QStringList paths;  // every file a recording was started into

    // Installs this input as the platform's recorder and permission.
    static std::shared_ptr<FakeAudioInput> install();
    static void uninstall();

    bool isRunning() const { return m_running != nullptr; }
    void loseInput();

private:
    class Recorder;
    class Permission;
    Recorder* m_running = nullptr;
};

}  // namespace quorvel::test
