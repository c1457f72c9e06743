#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace quorvel {

// Records are coded with insertion-ordered JSON so that written keys keep the
// order the records define.
using Json = nlohmann::ordered_json;

// A record could not be decoded; the message says what and where.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace jsoncoding {

QString toQString(const std::string& s);
std::string toStd(const QString& s);
std::string toStd(QStringView s);
const char* typeName(const Json& j);

// Decoding helpers. A missing key or a null value counts as absent for the
// optional forms; a value of another type is a decoding error.
void requireObject(const Json& j, const char* record);
const Json& require(const Json& obj, const char* key);
QString requireString(const Json& obj, const char* key);
std::optional<QString> optionalString(const Json& obj, const char* key);
bool requireBool(const Json& obj, const char* key);
std::optional<bool> optionalBool(const Json& obj, const char* key);
std::optional<qint64> optionalInt(const Json& obj, const char* key);
std::optional<double> optionalDouble(const Json& obj, const char* key);
bool has(const Json& obj, const char* key);

// Decodes a list member with the element decoder, naming the index on failure.
template <typename T, typename F> QList<T> decodeList(const Json& array, const char* key, F decodeElement)
{
    if (!array.is_array())
        throw DecodingError(std::string("key '") + key + "': expected a list, found " + typeName(array));
    QList<T> out;
    out.reserve(qsizetype(array.size()));
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            out.append(decodeElement(array[i]));
        } catch (const DecodingError& e) {
            throw DecodingError(std::string(key) + "[" + std::to_string(i) + "]: " + e.what());
        }
    }
    return out;
}

QString newLowercaseUuid();

// JSON from outside the process (service answers, stream events, the
// preference file, tool input) never needs to nest deeply: real payloads stay
// under 20 levels. The JSON library copies and destroys values recursively,
// so a value nested a hundred thousand levels deep would overflow the stack;
// such text is refused before any value is built.
constexpr int kMaxNestingDepth = 64;

// Whether the arrays and objects of `text` nest no deeper than
// kMaxNestingDepth. Text that is not JSON at all passes; the parser judges it.
bool isNestingWithinLimit(std::string_view text);

// Parses JSON text from outside. Throws DecodingError, with a description of
// the fault, for text nested too deep or not valid JSON.
template <typename J = Json> J parseExternal(std::string_view text)
{
    if (!isNestingWithinLimit(text))
        throw DecodingError("the data nests deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    try {
        return J::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw DecodingError(e.what());
    }
}

// The same, for places where a failure only means "not this kind of data":
// an empty optional instead of an exception.
template <typename J = Json> std::optional<J> tryParseExternal(std::string_view text)
{
    if (!isNestingWithinLimit(text))
        return std::nullopt;
    J parsed = J::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// Dates: the coder's default form is a number of seconds since
// 2001-01-01T00:00:00Z.
double toReferenceSeconds(const QDateTime& t);
QDateTime fromReferenceSeconds(double seconds);
// ISO 8601 in UTC with milliseconds, e.g. 2025-01-31T12:34:56.789Z.
QString toIso8601WithFraction(const QDateTime& t);
// Parses ISO 8601 with a time zone; withFraction selects the form that
// carries fractional seconds or the one that does not.
std::optional<QDateTime> parseIso8601(const QString& text, bool withFraction);

}  // namespace jsoncoding
}  // namespace quorvel
