/*
 * Maps the query's enums to and from the strings of the transcription form and builds its
 * multipart body. fileExtension() names the uploaded part both ways, "speech." plus the extension
 * and "audio/" plus the extension; the FromText functions invert the text functions, and
 * fileTypeFromText reads enumerator names, not extensions.
 */
#include "client/AudioTranscriptionQuery.h"

#include "client/MultipartFormDataBodyBuilder.h"

namespace quorvel {

using Q = AudioTranscriptionQuery;

QString Q::fileExtension(FileType type)
{
    switch (type) {
    case FileType::flac: return QStringLiteral("flac");
    case FileType::mp3: return QStringLiteral("mp3");
    // mpga shares mp3's extension, so it is uploaded as speech.mp3 with type audio/mp3.
    case FileType::mpga: return QStringLiteral("mp3");
    case FileType::mp4: return QStringLiteral("mp4");
    case FileType::m4a: return QStringLiteral("m4a");
    case FileType::mpeg: return QStringLiteral("mpeg");
    case FileType::ogg: return QStringLiteral("ogg");
    case FileType::wav: return QStringLiteral("wav");
    case FileType::webm: return QStringLiteral("webm");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString Q::text(ResponseFormat format)
{
    switch (format) {
    case ResponseFormat::json: return QStringLiteral("json");
    case ResponseFormat::text: return QStringLiteral("text");
    case ResponseFormat::verboseJson: return QStringLiteral("verbose_json");
    case ResponseFormat::srt: return QStringLiteral("srt");
    case ResponseFormat::vtt: return QStringLiteral("vtt");
    }
    return {};
}

QString Q::text(TimestampGranularities granularity)
{
    // Any value other than word gives "segment".
    return granularity == TimestampGranularities::word ? QStringLiteral("word") : QStringLiteral("segment");
}

// Include has one enumerator, so every value gives "logprobs".
QString Q::text(Include)
{
    return QStringLiteral("logprobs");
}

std::optional<Q::FileType> Q::fileTypeFromText(const QString& text)
{
    // Matches enumerator names, so "mpga" gives mpga even though that type's extension is mp3.
    static const std::pair<const char*, FileType> names[] = {
        {"flac", FileType::flac}, {"mp3", FileType::mp3}, {"mpga", FileType::mpga},
        {"mp4", FileType::mp4},   {"m4a", FileType::m4a}, {"mpeg", FileType::mpeg},
        {"ogg", FileType::ogg},   {"wav", FileType::wav}, {"webm", FileType::webm},
    };
    for (const auto& [name, type] : names)
        if (text == QLatin1String(name))
            return type;
    return std::nullopt;
}

std::optional<Q::ResponseFormat> Q::responseFormatFromText(const QString& t)
{
    // Compares against text(f), so parsing stays in step with the names written.
    for (auto f : {ResponseFormat::json, ResponseFormat::text, ResponseFormat::verboseJson, ResponseFormat::srt,
                   ResponseFormat::vtt})
        if (text(f) == t)
            return f;
    return std::nullopt;
}

std::optional<Q::TimestampGranularities> Q::timestampGranularityFromText(const QString& t)
{
    for (auto g : {TimestampGranularities::word, TimestampGranularities::segment})
        if (text(g) == t)
            return g;
    return std::nullopt;
}

std::optional<Q::Include> Q::includeFromText(const QString& t)
{
    if (t == QLatin1String("logprobs"))
        return Include::logprobs;
    return std::nullopt;
}

QByteArray Q::encode(const QString& boundary) const
{
    using Entry = MultipartFormDataEntry;
    using Value = std::optional<std::variant<QString, qint64, double, bool>>;
    const QString extension = fileExtension(fileType);
    QList<Entry> entries;
    entries << Entry::file(QStringLiteral("file"), QStringLiteral("speech.") + extension, file,
                           QStringLiteral("audio/") + extension);
    // model and stream are always present; the other scalars go to the builder as an empty Value
    // when unset.
    entries << Entry::string(QStringLiteral("model"), Value(model));
    entries << Entry::string(QStringLiteral("prompt"), prompt ? Value(*prompt) : Value());
    entries << Entry::string(QStringLiteral("temperature"), temperature ? Value(*temperature) : Value());
    entries << Entry::string(QStringLiteral("language"), language ? Value(*language) : Value());
    entries << Entry::string(QStringLiteral("response_format"),
                             responseFormat ? Value(text(*responseFormat)) : Value());
    entries << Entry::string(QStringLiteral("stream"), Value(stream));
    // Each list entry becomes its own repeated "[]" field in list order, duplicates included.
    for (const auto g : timestampGranularities)
        entries << Entry::string(QStringLiteral("timestamp_granularities[]"), Value(text(g)));
    for (const auto i : include)
        entries << Entry::string(QStringLiteral("include[]"), Value(text(i)));
    return MultipartFormDataBodyBuilder(boundary, entries).build();
}

}  // namespace quorvel
