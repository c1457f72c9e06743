#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// What a recording is written as: MPEG-4 AAC at this rate and channel count.
// quality is on the 0 to 127 scale of the platform's encoder quality (96 is
// "high").
struct AudioRecordingSettings {
    int sampleRate = 44100;
    int channels = 1;
    int quality = 96;
};

// Records the default audio input into a compressed file. One recording per
// object; everything is called on the main thread.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    // Starts writing to path. Returns why it could not start (nothing is
    // recording then), or nullopt once recording runs.
    virtual std::optional<QString> start(const QString& path, const AudioRecordingSettings& settings) = 0;
    // Ends the recording and completes the file. Nothing happens when it is
    // not recording.
    virtual void stop() = 0;

    // Set by the owner: called on the main thread when a running recording
    // ends by itself (the input went away). The file is incomplete then and
    // the recorder has stopped.
    std::function<void(const QString& description)> onFailure;
};

}  // namespace quorvel
