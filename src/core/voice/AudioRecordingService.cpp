/*
 * Records microphone audio to a fresh temporary file and sends finished recordings for
 * transcription, deleting the files it made. startRecording() creates the platform recorder and a
 * timer that stops it at kRecordingLimit, and stopRecording() returns the path, which the service
 * keeps until releaseRecording() hands it over or transcribe() uses it. transcribe() reads the
 * file on a pool thread, returns to the main thread, and uploads it through the client's
 * transcription call. finish() then deletes the file, updates the transcribing count and calls
 * done. m_recordingPath, m_pathsInTranscription and m_transcriptions are shared by these paths and
 * decide which file may be deleted when.
 */
#include "voice/AudioRecordingService.h"

#include "client/AudioTranscriptionCall.h"
#include "client/AudioTranscriptionQuery.h"
#include "client/OpenAI.h"
#include "platform/MicrophonePermission.h"
#include "platform/Platform.h"
#include "voice/AudioRecordingError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

#include <utility>
#include <QtDebug>

namespace quorvel {

AudioRecordingSettings AudioRecordingService::recordingSettings()
{
    return AudioRecordingSettings{44100, 1, 96};
}

QString AudioRecordingService::newRecordingPath()
{
    // A new UUID gives each recording its own file in the temporary directory.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QDir(QDir::tempPath()).filePath(QStringLiteral("recording_") + uuid + QStringLiteral(".m4a"));
}

QString AudioRecordingService::inputLostText()
{
    return QStringLiteral("Recording stopped: the microphone is no longer available");
}

AudioRecordingService::AudioRecordingService(QObject* parent) : QObject(parent) {}

// Clearing m_calls drops pending calls, so their finished handlers do not run. Both the current
// recording and the files still in transcription are then deleted.
AudioRecordingService::~AudioRecordingService()
{
    m_timeoutTimer.cancel();
    if (m_recorder)
        m_recorder->stop();
    m_calls.clear();
    if (m_recordingPath)
        QFile::remove(*m_recordingPath);
    for (const QString& path : std::as_const(m_pathsInTranscription))
        QFile::remove(path);
}

// The caller takes over the file, and the service will not delete it afterwards. There is nothing
// to hand over while recording.
std::optional<QString> AudioRecordingService::releaseRecording()
{
    if (m_isRecording)
        return std::nullopt;
    return std::exchange(m_recordingPath, std::nullopt);
}

void AudioRecordingService::requestPermission(std::function<void(bool granted)> answer)
{
    Platform::microphonePermission().request(this, std::move(answer));
}

std::optional<QString> AudioRecordingService::startRecording()
{
    if (m_isRecording)
        return std::nullopt;
    // A recording that was never transcribed goes now, so no recording of
    // the user's voice stays behind in the temporary directory.
    if (m_recordingPath && !m_pathsInTranscription.contains(*m_recordingPath))
        QFile::remove(*m_recordingPath);
    m_recordingPath = newRecordingPath();

    auto recorder = Platform::makeAudioRecorder();
    recorder->onFailure = [this](const QString& description) { recordingInterrupted(description); };
    // A failed start returns the recorder's error text, and the recorder is dropped without
    // becoming m_recorder.
    if (auto error = recorder->start(*m_recordingPath, recordingSettings()))
        return error;
    m_recorder = std::move(recorder);
    setRecording(true);
    // When the limit passes, the recording is stopped exactly as a manual stop would be, and
    // listeners get the path through recordingLimitReached.
    m_timeoutTimer = Platform::clock().schedule(kRecordingLimit, this, [this] {
        if (const auto path = stopRecording())
            emit recordingLimitReached(*path);
    });
    return std::nullopt;
}

// Stopping keeps both the file and m_recordingPath; the path is returned for transcription or
// release.
std::optional<QString> AudioRecordingService::stopRecording()
{
    if (!m_isRecording)
        return std::nullopt;
    m_timeoutTimer.cancel();
    if (m_recorder) {
        m_recorder->stop();
        m_recorder.reset();
    }
    setRecording(false);
    return m_recordingPath;
}

void AudioRecordingService::recordingInterrupted(const QString& description)
{
    // A report that comes after a stop is ignored.
    if (!m_isRecording)
        return;
    qWarning("recording stopped by the audio input: %s", qPrintable(description));
    m_timeoutTimer.cancel();
    // The recorder is in the middle of reporting; it is let go once that
    // call has returned.
    std::shared_ptr<AudioRecorder> finished(std::move(m_recorder));
    // The queued lambda holds the other copy of the pointer, so the recorder is destroyed when the
    // event loop runs it, after onFailure has returned.
    QMetaObject::invokeMethod(this, [finished] {}, Qt::QueuedConnection);
    // The partial file is deleted, since an interrupted recording is never handed out.
    if (m_recordingPath) {
        QFile::remove(*m_recordingPath);
        m_recordingPath.reset();
    }
    setRecording(false);
    emit recordingFailed(inputLostText());
}

void AudioRecordingService::setRecording(bool recording)
{
    // The signal fires only on an actual change.
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    emit isRecordingChanged();
}

// Static, so it can run on a pool thread. The size is checked both before and after reading:
// reading kMaxUploadBytes + 1 bytes catches a file that grew past the limit after the first check.
AudioRecordingService::FileContents AudioRecordingService::readRecording(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("Could not read the recording: ") + file.errorString()};
    if (file.size() > kMaxUploadBytes)
        return {{}, QStringLiteral("The recording is too large to transcribe (more than 25 MB)")};
    FileContents contents;
    contents.bytes = file.read(kMaxUploadBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {{}, QStringLiteral("Could not read the recording: ") + file.errorString()};
    if (contents.bytes.size() > kMaxUploadBytes)
        return {{}, QStringLiteral("The recording is too large to transcribe (more than 25 MB)")};
    return contents;
}

void AudioRecordingService::transcribe(const QString& path, std::shared_ptr<OpenAI> client,
                                       std::function<void(const TranscriptionOutcome&)> done)
{
    // isTranscribingChanged fires only when the count goes from zero to one, and finish() fires it
    // again on the return to zero.
    ++m_transcriptions;
    m_pathsInTranscription.insert(path);
    if (m_transcriptions == 1)
        emit isTranscribingChanged();

    // If the service is destroyed while the file is being read, the QPointer is null on the main
    // thread, the result is dropped, and done is never called.
    QPointer<AudioRecordingService> self(this);
    QThreadPool::globalInstance()->start([self, path, client = std::move(client), done = std::move(done)] {
        FileContents contents = readRecording(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, client, done, contents = std::move(contents)] {
                if (self)
                    self->upload(path, contents, client, done);
            },
            Qt::QueuedConnection);
    });
}

void AudioRecordingService::upload(const QString& path, const FileContents& contents, std::shared_ptr<OpenAI> client,
                                   std::function<void(const TranscriptionOutcome&)> done)
{
    // Each early failure still goes through finish, so the count, the set of paths and the file
    // removal stay balanced.
    if (contents.error)
        return finish(path, {std::nullopt, *contents.error, std::nullopt}, done);
    if (contents.bytes.isEmpty())
        return finish(path, {std::nullopt, AudioRecordingError::emptyRecording().description(), std::nullopt}, done);
    if (!client)
        return finish(path, {std::nullopt, QStringLiteral("No service is configured"), std::nullopt}, done);

    AudioTranscriptionQuery query;
    query.file = contents.bytes;
    query.fileType = AudioTranscriptionQuery::FileType::m4a;
    query.model = QStringLiteral("whisper-1");
    query.responseFormat = AudioTranscriptionQuery::ResponseFormat::json;

    // The id keys the call in m_calls. The handler finds its call by id, and returns without doing
    // anything when the call is no longer there.
    const quint64 id = m_nextCallId++;
    auto call = client->audioTranscriptions(query);
    AudioTranscriptionCall* raw = call.get();
    m_calls.emplace(id, std::move(call));
    connect(raw, &AudioTranscriptionCall::finished, this, [this, id, path, client, done] {
        auto node = m_calls.extract(id);
        if (node.empty())
            return;
        // The call is still sending this signal; it is deleted afterwards.
        AudioTranscriptionCall* finished = node.mapped().release();
        finished->deleteLater();
        TranscriptionOutcome outcome;
        // An error takes precedence over a result, and clientError keeps the client's own error
        // for the caller.
        if (finished->error()) {
            outcome.error = finished->error()->description();
            outcome.clientError = finished->error();
        } else if (finished->result()) {
            // Text that is only whitespace counts as an empty transcription.
            const QString text = finished->result()->text.trimmed();
            if (text.isEmpty())
                outcome.error = AudioRecordingError::emptyTranscription().description();
            else
                outcome.text = text;
        } else {
            outcome.error = AudioRecordingError::emptyTranscription().description();
        }
        finish(path, outcome, done);
    });
}

void AudioRecordingService::finish(const QString& path, const TranscriptionOutcome& outcome,
                                   const std::function<void(const TranscriptionOutcome&)>& done)
{
    // The file is taken out of the set before it is deleted, so startRecording no longer counts it
    // as in transcription.
    m_pathsInTranscription.remove(path);
    --m_transcriptions;
    if (m_transcriptions == 0)
        emit isTranscribingChanged();
    // The transcribed file goes whatever the outcome. A recording started
    // since then has its own file and keeps it.
    QFile::remove(path);
    // When the transcribed file was also the last recording, its path is forgotten, so
    // releaseRecording returns nothing for a file already gone.
    if (m_recordingPath == path)
        m_recordingPath.reset();
    if (done)
        done(outcome);
}

}  // namespace quorvel
