/*
 * Recognises a service error body in one of two JSON shapes. decodeErrorResponse rejects input
 * that does not open with a brace or bracket, parses it, then tries the object shape with an
 * "error" member. Failing that, it tries a non-empty list in which every element carries
 * error.code, message and status. The helpers report a wrong shape by returning false or nullopt
 * instead of throwing, so a mismatch only means "not an error body".
 */
#include "client/JSONResponseErrorDecoder.h"

#include "models/JsonCoding.h"

namespace quorvel {

namespace {
// Precondition: j holds a string, because get_ref throws on any other JSON type; every caller
// checks is_string first.
QString toQString(const Json& j)
{
    return QString::fromStdString(j.get_ref<const std::string&>());
}

// A text member that may be absent or null; any other type fails the shape.
bool readOptionalText(const Json& obj, const char* key, std::optional<QString>& out)
{
    // On absence or null, out is left untouched and the shape still holds.
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = toQString(*it);
    return true;
}

// "message" is a text or a list of texts joined with LF.
bool readMessage(const Json& obj, QString& out)
{
    const auto it = obj.find("message");
    // A missing "message" rejects the whole object shape.
    if (it == obj.end())
        return false;
    if (it->is_string()) {
        out = toQString(*it);
        return true;
    }
    if (!it->is_array())
        return false;
    QStringList parts;
    for (const auto& element : *it) {
        if (!element.is_string())
            return false;
        parts << toQString(element);
    }
    // For example ["a","b"] becomes "a\nb"; an empty list gives an empty message and still
    // succeeds.
    out = parts.join(QLatin1Char('\n'));
    return true;
}
}  // namespace

std::optional<APIErrorResponse> JSONResponseErrorDecoder::decodeAPIErrorResponse(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto error = json.find("error");
    if (error == json.end() || !error->is_object())
        return std::nullopt;
    APIErrorResponse response;
    const auto type = error->find("type");
    if (type == error->end() || !type->is_string())
        return std::nullopt;
    response.error.type = toQString(*type);
    if (!readMessage(*error, response.error.message))
        return std::nullopt;
    if (!readOptionalText(*error, "param", response.error.param))
        return std::nullopt;
    if (!readOptionalText(*error, "code", response.error.code))
        return std::nullopt;
    return response;
}

std::optional<GeminiAPIErrorResponse> JSONResponseErrorDecoder::decodeGeminiAPIErrorResponse(const Json& element)
{
    if (!element.is_object())
        return std::nullopt;
    const auto error = element.find("error");
    if (error == element.end() || !error->is_object())
        return std::nullopt;
    const auto code = error->find("code");
    const auto message = error->find("message");
    const auto status = error->find("status");
    if (code == error->end() || !code->is_number_integer() || message == error->end() || !message->is_string() ||
        status == error->end() || !status->is_string())
        return std::nullopt;
    GeminiAPIErrorResponse response;
    // The JSON library may store an integer as unsigned or signed, so both storage kinds are read
    // into qint64.
    response.error.code = code->is_number_unsigned() ? qint64(code->get<std::uint64_t>()) : code->get<qint64>();
    response.error.message = toQString(*message);
    response.error.status = toQString(*status);
    return response;
}

std::optional<ErrorResponse> JSONResponseErrorDecoder::decodeErrorResponse(QByteArrayView data)
{
    // Event-stream chunks are by far the most common input here: anything
    // that does not open like a JSON object or array is rejected unparsed.
    qsizetype i = 0;
    // Skips only the four JSON whitespace bytes before looking at the first significant byte.
    while (i < data.size() && (data[i] == ' ' || data[i] == '\n' || data[i] == '\r' || data[i] == '\t'))
        ++i;
    if (i == data.size() || (data[i] != '{' && data[i] != '['))
        return std::nullopt;
    const auto parsed = jsoncoding::tryParseExternal(std::string_view(data.data(), std::size_t(data.size())));
    if (!parsed)
        return std::nullopt;
    const Json& json = *parsed;
    // The object shape is tried first; an object that fails it falls through and is rejected below
    // because it is not a list.
    if (auto openAi = decodeAPIErrorResponse(json))
        return ErrorResponse(std::move(*openAi));
    if (!json.is_array() || json.empty())
        return std::nullopt;
    // The whole list must have the shape; only the first element is reported.
    std::optional<GeminiAPIErrorResponse> first;
    // For example, with two well-formed elements the first is reported; if the second is
    // malformed, the whole input is rejected.
    for (const auto& element : json) {
        auto decoded = decodeGeminiAPIErrorResponse(element);
        if (!decoded)
            return std::nullopt;
        if (!first)
            first = std::move(decoded);
    }
    // first is always set here, because the list is non-empty and every element decoded.
    return ErrorResponse(std::move(*first));
}

}  // namespace quorvel
