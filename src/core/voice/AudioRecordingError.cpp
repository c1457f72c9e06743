/*
 * Maps each error case to the sentence the user reads. Only transcriptionFailed appends its text,
 * and the final empty return is reached only by a value outside the enum.
 */
#include "voice/AudioRecordingError.h"

namespace quorvel {

QString AudioRecordingError::description() const
{
    switch (value) {
    case Case::transcriptionFailed:
        return QStringLiteral("Transcription failed: ") + text;
    case Case::permissionDenied:
        return QStringLiteral("Microphone access denied");
    case Case::emptyRecording:
        return QStringLiteral("Recording is empty");
    case Case::emptyTranscription:
        return QStringLiteral("Transcription returned empty");
    }
    return {};
}

}  // namespace quorvel
