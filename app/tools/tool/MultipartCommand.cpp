// quorvel-tool multipart: the exact transcription form body for a boundary.
#include "tool/ToolCommand.h"

#include "client/AudioTranscriptionQuery.h"

namespace quorvel::tool {
namespace {

using OJson = nlohmann::ordered_json;

// Reads the query; throws std::runtime_error naming the bad member.
AudioTranscriptionQuery readQuery(const OJson& in)
{
    // Every check below stops at the first bad member by throwing; run catches the
    // std::runtime_error and prefixes "The query is not valid: ".
    auto fail = [](const std::string& what) { throw std::runtime_error(what); };
    if (!in.is_object())
        fail("expected a JSON object");
    // An absent or null member gives nullopt, so optional fields stay unset; any other non-string
    // value throws with the member's name.
    auto text = [&](const char* key) -> std::optional<QString> {
        if (!in.contains(key) || in[key].is_null())
            return std::nullopt;
        if (!in[key].is_string())
            fail(std::string("'") + key + "' must be a string");
        return QString::fromStdString(in[key].get<std::string>());
    };
    AudioTranscriptionQuery q;
    const auto file = text("fileBase64");
    if (!file)
        fail("'fileBase64' is required");
    // AbortOnBase64DecodingErrors makes one bad character fail the whole decode instead of being
    // skipped, so a malformed file is reported rather than sent truncated.
    const auto decoded = QByteArray::fromBase64Encoding(file->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail("'fileBase64' is not Base64");
    q.file = *decoded;
    const auto fileType = text("fileType");
    // fileType is required: absent and unknown names give the same message, and once it passes,
    // the lookup on the next line cannot be empty.
    if (!fileType || !AudioTranscriptionQuery::fileTypeFromText(*fileType))
        fail("'fileType' must be one of flac, mp3, mpga, mp4, m4a, mpeg, ogg, wav, webm");
    q.fileType = *AudioTranscriptionQuery::fileTypeFromText(*fileType);
    const auto model = text("model");
    if (!model)
        fail("'model' is required");
    q.model = *model;
    // Cleared first so that when the member is absent, no response format is sent, whatever the
    // query's own default.
    q.responseFormat.reset();
    if (const auto format = text("responseFormat")) {
        q.responseFormat = AudioTranscriptionQuery::responseFormatFromText(*format);
        if (!q.responseFormat)
            fail("'responseFormat' must be one of json, text, verbose_json, srt, vtt");
    }
    q.prompt = text("prompt");
    q.language = text("language");
    // Null counts as absent; any JSON number, including an integer such as 1, is read as a double.
    if (in.contains("temperature") && !in["temperature"].is_null()) {
        if (!in["temperature"].is_number())
            fail("'temperature' must be a number");
        q.temperature = in["temperature"].get<double>();
    }
    // Unlike the other members, a null stream is not treated as absent and fails the boolean
    // check.
    if (in.contains("stream")) {
        if (!in["stream"].is_boolean())
            fail("'stream' must be true or false");
        q.stream = in["stream"].get<bool>();
    }
    // An absent or null list gives an empty vector; a non-array, or any element that is not a
    // string, throws.
    auto list = [&](const char* key) {
        std::vector<QString> out;
        if (!in.contains(key) || in[key].is_null())
            return out;
        if (!in[key].is_array())
            fail(std::string("'") + key + "' must be a list");
        for (const auto& v : in[key]) {
            if (!v.is_string())
                fail(std::string("'") + key + "' must hold strings");
            out.push_back(QString::fromStdString(v.get<std::string>()));
        }
        return out;
    };
    // Values are appended in input order, duplicates included; the first unknown value stops the
    // whole query.
    for (const auto& g : list("timestampGranularities")) {
        const auto value = AudioTranscriptionQuery::timestampGranularityFromText(g);
        if (!value)
            fail("'timestampGranularities' holds word or segment");
        q.timestampGranularities << *value;
    }
    for (const auto& i : list("include")) {
        const auto value = AudioTranscriptionQuery::includeFromText(i);
        if (!value)
            fail("'include' holds logprobs");
        q.include << *value;
    }
    return q;
}

// Needs a non-empty --boundary and nothing else on the command line; the query JSON comes on stdin
// and the encoded body goes to stdout.
int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    bool missing = false;
    const auto boundary = takeOption(args, "--boundary", &missing);
    if (missing || !boundary || boundary->isEmpty())
        return usageError("multipart: --boundary B is required");
    if (!args.isEmpty())
        return usageError("multipart: unexpected argument '" + args.first() + "'");
    std::string parseError;
    const auto json = parseJsonInput(readStdin(), &parseError);
    if (!json)
        return failure("The input is not JSON: " + parseError);
    try {
        writeStdout(readQuery(*json).encode(*boundary));
        return kSuccess;
    } catch (const std::runtime_error& e) {
        return failure(std::string("The query is not valid: ") + e.what());
    }
}

}  // namespace

QUORVEL_TOOL_COMMAND(multipart, "multipart", "multipart --boundary B < QUERY-JSON", run);

}  // namespace quorvel::tool
