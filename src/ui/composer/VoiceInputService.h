#pragma once

#include "voice/AudioRecordingService.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The composer's voice service as QML drives it: the recording service's
// flags and operations, with the asynchronous answers given to script
// callbacks. Each transcription uses a new client made from the current
// configuration.
class VoiceInputService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
public:
    explicit VoiceInputService(QObject* parent = nullptr);

    bool isRecording() const { return m_service.isRecording(); }
    bool isTranscribing() const { return m_service.isTranscribing(); }

    // callback(granted)
    Q_INVOKABLE void requestPermission(const QJSValue& callback);
    // The reason it could not start, or an empty text.
    Q_INVOKABLE QString startRecording();
    // The recorded file, or an empty text when nothing was recording.
    Q_INVOKABLE QString stopRecording();
    // callback(text, error): the trimmed text and an empty error, or an
    // empty text and the error's sentence.
    Q_INVOKABLE void transcribe(const QString& path, const QJSValue& callback);

signals:
    void isRecordingChanged();
    void isTranscribingChanged();
    void recordingLimitReached(const QString& path);
    void recordingFailed(const QString& description);

private:
    AudioRecordingService m_service;
};

}  // namespace quorvel
