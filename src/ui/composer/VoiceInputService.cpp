/*
 * Exposes the audio recording service to QML. Its state signals are forwarded unchanged, and the
 * recording calls return an empty string in place of a missing path. Permission and transcription
 * results reach a JavaScript callback when they arrive.
 */
#include "VoiceInputService.h"

#include "config/AppConfig.h"

namespace quorvel {

VoiceInputService::VoiceInputService(QObject* parent) : QObject(parent)
{
    connect(&m_service, &AudioRecordingService::isRecordingChanged, this, &VoiceInputService::isRecordingChanged);
    connect(&m_service, &AudioRecordingService::isTranscribingChanged, this,
            &VoiceInputService::isTranscribingChanged);
    connect(&m_service, &AudioRecordingService::recordingLimitReached, this,
            &VoiceInputService::recordingLimitReached);
    connect(&m_service, &AudioRecordingService::recordingFailed, this, &VoiceInputService::recordingFailed);
}

void VoiceInputService::requestPermission(const QJSValue& callback)
{
    // The callback is captured by copy and the lambda is mutable because QJSValue::call is not
    // const; a callback that is not a function is ignored.
    m_service.requestPermission([callback](bool granted) mutable {
        if (callback.isCallable())
            callback.call({QJSValue(granted)});
    });
}

QString VoiceInputService::startRecording()
{
    return m_service.startRecording().value_or(QString());
}

QString VoiceInputService::stopRecording()
{
    return m_service.stopRecording().value_or(QString());
}

void VoiceInputService::transcribe(const QString& path, const QJSValue& callback)
{
    // Each transcription gets a new client from the application config. The callback receives the
    // text, empty when there is none, and the outcome's error.
    m_service.transcribe(path, AppConfig::shared().makeClient(),
                         [callback](const TranscriptionOutcome& outcome) mutable {
                             if (callback.isCallable())
                                 callback.call({QJSValue(outcome.text.value_or(QString())), QJSValue(outcome.error)});
                         });
}

}  // namespace quorvel
