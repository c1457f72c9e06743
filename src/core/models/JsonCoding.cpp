/*
 * Converts between Qt and standard strings, guards JSON from outside against deep nesting, reads
 * typed values from JSON objects, and converts dates between two stored forms. The typed readers
 * build on has and require: a missing key and a null both count as absent for the optional forms,
 * and a value of another type throws DecodingError naming the key. Dates are kept either as
 * seconds since 2001-01-01 UTC or as ISO 8601 text, and both read back in UTC.
 */
#include "models/JsonCoding.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace quorvel::jsoncoding {

QString toQString(const std::string& s)
{
    // The explicit size keeps any embedded nul bytes.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toStd(const QString& s)
{
    return toStd(QStringView(s));
}

std::string toStd(QStringView s)
{
    // Encoded straight into a string of its final size: through a QByteArray
    // a megabyte of text took a buffer of three and a copy on its way into
    // every request. As QString::toUtf8, a lone surrogate becomes '?'.
    auto pairAt = [&s](qsizetype i) {
        // A high surrogate counts as a pair only when a low surrogate follows it inside the text.
        return QChar::isHighSurrogate(s[i].unicode()) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode());
    };
    // The first pass counts exact bytes so reserve allocates once: a pair gives 4 and skips its
    // low half, a lone surrogate 1 for its '?', a unit below 0x80 gives 1, below 0x800 gives 2,
    // else 3.
    std::size_t size = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < 0x80 || QChar::isSurrogate(u))
            size += pairAt(i) ? (++i, 4) : 1;
        else
            size += u < 0x800 ? 2 : 3;
    }
    std::string out;
    out.reserve(size);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            // Two bytes for 0x80 to 0x7FF: U+00E9 gives 0xC3 0xA9.
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        } else if (pairAt(i)) {
            // Advances i past the low half; the combined code point is 0x10000 or more, so it
            // takes four bytes.
            const char32_t c = QChar::surrogateToUcs4(u, s[++i].unicode());
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += '?';
        }
    }
    return out;
}

bool isNestingWithinLimit(std::string_view text)
{
    // Counts brackets outside strings only; inside a string a backslash skips the next character,
    // so an escaped quote does not end it.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            // Fails as soon as the depth reaches 65, before the rest of the text is scanned.
            if (++depth > kMaxNestingDepth)
                return false;
            break;
        case ']':
        case '}':
            // A closer with no opener leaves the depth at zero, so malformed text never drives it
            // negative and is left to the parser.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return true;
}

const char* typeName(const Json& j)
{
    switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "a list";
    case Json::value_t::string: return "text";
    case Json::value_t::boolean: return "a Boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "an unknown value";
    }
}

void requireObject(const Json& j, const char* record)
{
    if (!j.is_object())
        throw DecodingError(std::string(record) + ": expected an object, found " + typeName(j));
}

bool has(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    // A present key with a null value counts as absent.
    return it != obj.end() && !it->is_null();
}

const Json& require(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        throw DecodingError(std::string("key '") + key + "' not found");
    if (it->is_null())
        throw DecodingError(std::string("key '") + key + "': expected a value, found null");
    return *it;
}

namespace {
// Always throws; [[noreturn]] lets callers such as optionalInt end on a call to it without a
// return.
[[noreturn]] void mismatch(const char* key, const char* expected, const Json& found)
{
    throw DecodingError(std::string("key '") + key + "': expected " + expected + ", found " + typeName(found));
}
}  // namespace

QString requireString(const Json& obj, const char* key)
{
    const Json& v = require(obj, key);
    if (!v.is_string())
        mismatch(key, "text", v);
    return toQString(v.get_ref<const std::string&>());
}

std::optional<QString> optionalString(const Json& obj, const char* key)
{
    if (!has(obj, key))
        return std::nullopt;
    return requireString(obj, key);
}

bool requireBool(const Json& obj, const char* key)
{
    const Json& v = require(obj, key);
    if (!v.is_boolean())
        mismatch(key, "a Boolean", v);
    return v.get<bool>();
}

std::optional<bool> optionalBool(const Json& obj, const char* key)
{
    if (!has(obj, key))
        return std::nullopt;
    return requireBool(obj, key);
}

std::optional<qint64> optionalInt(const Json& obj, const char* key)
{
    if (!has(obj, key))
        return std::nullopt;
    const Json& v = obj.at(key);
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // An unsigned value above the qint64 maximum is refused rather than wrapped into a
        // negative number.
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            mismatch(key, "an integer that fits 64 bits", v);
        return qint64(u);
    }
    if (v.is_number_integer())
        return qint64(v.get<std::int64_t>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // A whole number written with a fraction part (3.0) is still that integer.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return qint64(d);
        mismatch(key, "an integer", v);
    }
    mismatch(key, "an integer", v);
}

std::optional<double> optionalDouble(const Json& obj, const char* key)
{
    if (!has(obj, key))
        return std::nullopt;
    const Json& v = obj.at(key);
    if (!v.is_number())
        mismatch(key, "a number", v);
    return v.get<double>();
}

QString newLowercaseUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

namespace {
// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr qint64 kReferenceEpochMs = 978307200000LL;
}  // namespace

double toReferenceSeconds(const QDateTime& t)
{
    // The difference in milliseconds is divided by 1000: 2001-01-01T00:00:01Z gives 1.0, and
    // earlier instants give negative values.
    return double(t.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounds to whole milliseconds, so 1.0004 seconds reads back as 1.000.
    const double ms = std::round(seconds * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + qint64(ms), Qt::UTC);
}

QString toIso8601WithFraction(const QDateTime& t)
{
    // Converts to UTC first, so the literal 'Z' is true.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

std::optional<QDateTime> parseIso8601(const QString& text, bool withFraction)
{
    static const QRegularExpression withFrac(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+(Z|[+-]\\d{2}:\\d{2})$"));
    static const QRegularExpression plain(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    // The pattern check comes first, so text with no zone, or without the fraction form asked for,
    // is refused before Qt parses it.
    if (!(withFraction ? withFrac : plain).match(text).hasMatch())
        return std::nullopt;
    QString normalized = text;
    if (withFraction) {
        // Qt reads at most milliseconds; cut longer fractions to three digits.
        const qsizetype dot = normalized.indexOf('.');
        qsizetype end = dot + 1;
        while (end < normalized.size() && normalized[end].isDigit())
            ++end;
        // Cuts rather than rounds: .123456Z has six digits after the dot, so the three from dot +
        // 4 on are removed, leaving .123Z.
        if (end - dot - 1 > 3)
            normalized.remove(dot + 4, end - dot - 4);
    }
    const QDateTime parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Offsets such as +02:00 are parsed, then the result is converted to UTC.
    return parsed.toUTC();
}

}  // namespace quorvel::jsoncoding
