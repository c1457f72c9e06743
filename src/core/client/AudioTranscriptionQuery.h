/*
 * Holds the fields of a transcription upload with their defaults, an m4a file, the whisper-1 model
 * and a JSON answer, and converts its enums to the strings the form uses; encode() turns it into
 * the multipart body.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The form of POST /audio/transcriptions.
struct AudioTranscriptionQuery {
    enum class FileType { flac, mp3, mpga, mp4, m4a, mpeg, ogg, wav, webm };
    enum class ResponseFormat { json, text, verboseJson, srt, vtt };
    enum class TimestampGranularities { word, segment };
    enum class Include { logprobs };

    QByteArray file;
    FileType fileType = FileType::m4a;
    QString model = QStringLiteral("whisper-1");
    // Defaults to json; nullopt hands the builder an empty value for response_format.
    std::optional<ResponseFormat> responseFormat = ResponseFormat::json;
    std::optional<QString> prompt;
    std::optional<double> temperature;
    std::optional<QString> language;
    bool stream = false;
    // Both lists keep order and duplicates, each sent as its own field.
    QList<TimestampGranularities> timestampGranularities;
    QList<Include> include;

    // The form body for the given boundary.
    QByteArray encode(const QString& boundary) const;

    static QString fileExtension(FileType type);
    static QString text(ResponseFormat format);
    static QString text(TimestampGranularities granularity);
    static QString text(Include include);
    static std::optional<FileType> fileTypeFromText(const QString& text);
    static std::optional<ResponseFormat> responseFormatFromText(const QString& text);
    static std::optional<TimestampGranularities> timestampGranularityFromText(const QString& text);
    static std::optional<Include> includeFromText(const QString& text);
};

}  // namespace quorvel
