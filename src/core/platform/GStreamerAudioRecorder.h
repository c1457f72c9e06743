#pragma once

#include "platform/AudioRecorder.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>

struct _GstElement;

namespace quorvel {

// The desktop recorder: a GStreamer pipeline from the default PulseAudio
// source, converted and resampled to the requested rate and channel count,
// encoded by voaacenc and written by mp4mux. The format is set by explicit
// caps, since Qt's own recorder writes stereo at its own rate whatever it is
// asked for.
class GStreamerAudioRecorder : public AudioRecorder {
public:
    GStreamerAudioRecorder();
    ~GStreamerAudioRecorder() override;

    std::optional<QString> start(const QString& path, const AudioRecordingSettings& settings) override;
    void stop() override;

    // Why a recording cannot be made on this system (GStreamer does not
    // start, or an element such as the AAC encoder is not installed), or
    // nullopt when everything needed is there.
    static std::optional<QString> unavailableReason();

private:
    friend struct GStreamerBusHandler;
    void tearDown();
    void waitForInputLatency();
    void failed(const QString& description);

    _GstElement* m_pipeline = nullptr;
    // Receives the pipeline's errors on the main thread; replaced for every
    // recording, so an error of an earlier one never reaches a later one.
    std::unique_ptr<QObject> m_receiver;
    QString m_path;
    // Running time up to which sound has reached the encoder, in ns.
    std::atomic<std::uint64_t> m_heardUntil{0};
};

}  // namespace quorvel
