#pragma once

#include <QString>

namespace quorvel {

// The voice service's own failures, each with the sentence the user reads.
struct AudioRecordingError {
    enum class Case { transcriptionFailed, permissionDenied, emptyRecording, emptyTranscription };

    Case value = Case::emptyRecording;
    QString text;  // what failed, for transcriptionFailed

    static AudioRecordingError transcriptionFailed(QString text) { return {Case::transcriptionFailed, std::move(text)}; }
    static AudioRecordingError permissionDenied() { return {Case::permissionDenied, {}}; }
    static AudioRecordingError emptyRecording() { return {Case::emptyRecording, {}}; }
    static AudioRecordingError emptyTranscription() { return {Case::emptyTranscription, {}}; }

    QString description() const;
    bool operator==(const AudioRecordingError&) const = default;
};

}  // namespace quorvel
