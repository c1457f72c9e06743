#pragma once

#include "client/ClientError.h"
#include "platform/AudioRecorder.h"
#include "platform/Clock.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorvel {

class AudioTranscriptionCall;
class OpenAI;

// How a transcription ended: the trimmed text, or the failure's sentence
// (with the client's own error when the service or the network failed).
struct TranscriptionOutcome {
    std::optional<QString> text;
    QString error;
    std::optional<ClientError> clientError;

    bool succeeded() const { return text.has_value(); }
};

// Dictation: asks for the microphone, records into a temporary MPEG-4 AAC
// file, stops on request or at the two-minute limit, and turns a recording
// into text with the service's transcription endpoint. Lives on the main
// thread; the file is read off it and the upload runs in the client.
class AudioRecordingService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
public:
    static constexpr std::chrono::seconds kRecordingLimit{120};
    // The service refuses larger uploads; a file past this is not read.
    static constexpr qint64 kMaxUploadBytes = 25 * 1024 * 1024;
    static AudioRecordingSettings recordingSettings();
    // A new file in the temporary directory: "recording_<UUID>.m4a".
    static QString newRecordingPath();
    static QString inputLostText();

    explicit AudioRecordingService(QObject* parent = nullptr);
    // A recording still running, never transcribed or still being
    // transcribed is removed with the service: no recording of the user's
    // voice stays behind.
    ~AudioRecordingService() override;

    bool isRecording() const { return m_isRecording; }
    bool isTranscribing() const { return m_transcriptions > 0; }
    // The file of the latest recording, until it is transcribed.
    const std::optional<QString>& recordingPath() const { return m_recordingPath; }

    // Answers later whether recording is allowed.
    void requestPermission(std::function<void(bool granted)> answer);
    // Starts a recording; returns why it could not start, or nullopt. Does
    // nothing while a recording runs.
    std::optional<QString> startRecording();
    // Stops the running recording and returns its file; nullopt when
    // nothing is recording.
    std::optional<QString> stopRecording();
    // Hands the latest recording's file to the caller, who keeps it: it is
    // no longer removed by a new recording or when the service goes.
    std::optional<QString> releaseRecording();
    // Sends the file to the service and answers with the trimmed text. The
    // file is removed whatever the outcome.
    void transcribe(const QString& path, std::shared_ptr<OpenAI> client,
                    std::function<void(const TranscriptionOutcome&)> done);

signals:
    void isRecordingChanged();
    void isTranscribingChanged();
    // The two-minute limit stopped the recording at path; it is handled as
    // if the user had stopped it.
    void recordingLimitReached(const QString& path);
    // The input went away during a recording; the recording is discarded.
    void recordingFailed(const QString& description);

private:
    struct FileContents {
        QByteArray bytes;
        std::optional<QString> error;
    };
    static FileContents readRecording(const QString& path);

    void setRecording(bool recording);
    void recordingInterrupted(const QString& description);
    void upload(const QString& path, const FileContents& contents, std::shared_ptr<OpenAI> client,
                std::function<void(const TranscriptionOutcome&)> done);
    void finish(const QString& path, const TranscriptionOutcome& outcome,
                const std::function<void(const TranscriptionOutcome&)>& done);

    bool m_isRecording = false;
    std::unique_ptr<AudioRecorder> m_recorder;
    ScheduledTask m_timeoutTimer;
    std::optional<QString> m_recordingPath;
    int m_transcriptions = 0;
    QSet<QString> m_pathsInTranscription;
    quint64 m_nextCallId = 0;
    std::map<quint64, std::unique_ptr<AudioTranscriptionCall>> m_calls;
};

}  // namespace quorvel
