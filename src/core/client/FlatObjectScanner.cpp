/*
 * Implements the scanner as one forward Cursor over the bytes. scan() skips leading space,
 * requires an object at the top, reads it with object() and then accepts only trailing space.
 * object() matches each key against the shape and reads wanted members with value() or, for keys
 * with an inner shape, nested(); every other member is checked with value() and not kept.
 * container() checks arrays and objects whose contents are not wanted, spending one depth level
 * per level of content. Each step returns false at the first byte it does not accept, and the
 * caller then falls back to the parser.
 */
#include "client/FlatObjectScanner.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace quorvel {

namespace {

using Kind = FlatObjectScanner::Kind;
using Member = FlatObjectScanner::Member;

class Cursor {
public:
    // Holds raw pointers into the data, so every view a Member takes from it lives only as long as
    // the data scanned.
    explicit Cursor(std::string_view data) : m_at(data.data()), m_end(data.data() + data.size()) {}

    bool atEnd() const { return m_at == m_end; }
    // Callers check atEnd() first; peek() reads the byte without a bound check.
    char peek() const { return *m_at; }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool takeWord(std::string_view word)
    {
        // The length is compared first, so memcmp never reads past the end.
        if (std::size_t(m_end - m_at) < word.size() || std::memcmp(m_at, word.data(), word.size()) != 0)
            return false;
        m_at += word.size();
        return true;
    }

    // A string after its opening quote. Plain text stays a view into the
    // data; text with escapes is decoded into `decoded` when `keep` is set.
    // Control characters, malformed escapes, lone surrogates and bytes that
    // are not UTF-8 are refused, as the parser refuses them.
    bool string(bool keep, std::string_view& text, std::string& decoded, bool& escaped)
    {
        // Remembered so that text without escapes can be returned as one view from here to the
        // closing quote.
        const char* start = m_at;
        escaped = false;
        decoded.clear();
        for (;;) {
            const char* run = m_at;
            while (m_at != m_end) {
                const auto c = static_cast<unsigned char>(*m_at);
                // Takes a run of plain ASCII at once; only a quote, a backslash, a control byte or
                // a non-ASCII byte stops it.
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_at;
            }
            // Once an escape has been seen, each plain run is copied into decoded, which then
            // holds the whole text.
            if (escaped && keep)
                decoded.append(run, std::size_t(m_at - run));
            if (m_at == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                // E.g. for the input ab followed by an escaped n and then c, text views decoded
                // holding a, b, a newline and c; for plain abc it views the data directly.
                text = escaped ? std::string_view(decoded) : std::string_view(start, std::size_t(m_at - start));
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                const char* sequence = m_at;
                if (!utf8Sequence())
                    return false;
                if (escaped && keep)
                    decoded.append(sequence, std::size_t(m_at - sequence));
                continue;
            }
            // A backslash: from here on the text is decoded.
            if (!escaped && keep)
                decoded.assign(start, std::size_t(m_at - start));
            escaped = true;
            ++m_at;
            if (m_at == m_end)
                return false;
            const char e = *m_at++;
            char plain = 0;
            switch (e) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                char32_t code = 0;
                if (!hex4(code))
                    return false;
                // A low surrogate with no high one before it is refused.
                if (code >= 0xDC00 && code <= 0xDFFF)
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    char32_t low = 0;
                    // A high surrogate must be followed at once by an escaped low one.
                    if (!takeWord("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    // Combines the pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                if (keep)
                    appendUtf8(decoded, code);
                continue;
            }
            // Any other escaped character is refused, as JSON allows only these.
            default: return false;
            }
            if (keep)
                decoded.push_back(plain);
        }
    }

    // A number as JSON writes it. An integer of up to 18 digits is read as
    // one; any other number is only checked, and refused where the parser
    // refuses it (beyond the range of a double).
    bool number(Kind& kind, qint64& value)
    {
        const char* begin = m_at;
        const bool negative = take('-');
        const char* digits = m_at;
        // A leading 0 takes no more digits, so in 0123 the number ends after the 0 and the caller
        // then finds 1 where it expects a comma or brace, refusing the text.
        if (take('0')) {
        } else if (m_at != m_end && *m_at >= '1' && *m_at <= '9') {
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
        } else {
            return false;
        }
        // Counts only the integer digits, without sign, fraction or exponent.
        const std::size_t count = std::size_t(m_at - digits);
        bool isInteger = true;
        if (take('.')) {
            isInteger = false;
            if (!someDigits())
                return false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            isInteger = false;
            ++m_at;
            // The exponent may have one sign, + or -, before its digits.
            if (!take('+'))
                take('-');
            if (!someDigits())
                return false;
        }
        // 18 digits always fit in qint64, whose largest value has 19; longer integers and anything
        // with a fraction or exponent are kept as other and only checked for range.
        if (!isInteger || count > 18) {
            kind = Kind::other;
            return isFinite(begin);
        }
        qint64 v = 0;
        for (const char* p = digits; p != digits + count; ++p)
            v = v * 10 + (*p - '0');
        value = negative ? -v : v;
        kind = Kind::integer;
        return true;
    }

    // Any JSON value after its first byte has been peeked at, with arrays
    // and objects of content nested at most depth levels. Kept in `m` when
    // `keep` is set: a string's text, an integer's value, a container's text.
    bool value(Member& m, bool keep, int depth)
    {
        if (m_at == m_end)
            return false;
        const char* begin = m_at;
        // Cleared first, so nothing of an earlier value read into the same member remains.
        m = Member{};
        switch (*m_at) {
        case '"': {
            ++m_at;
            bool escaped = false;
            if (!string(keep, m.text, m.decoded, escaped))
                return false;
            if (escaped && keep)
                m.text = m.decoded;
            m.kind = Kind::string;
            return true;
        }
        case 't':
        case 'f':
            // Both words are tried; true and false are both kept only as other.
            if (!takeWord("true") && !takeWord("false"))
                return false;
            m.kind = Kind::other;
            return true;
        case 'n':
            if (!takeWord("null"))
                return false;
            m.kind = Kind::null;
            return true;
        case '[':
        case '{': {
            const bool isObject = *m_at == '{';
            // Checked in full but not read; the member keeps the container's whole text for a
            // later scan.
            if (!container(depth))
                return false;
            m.kind = isObject ? Kind::object : Kind::array;
            m.text = std::string_view(begin, std::size_t(m_at - begin));
            return true;
        }
        // Anything else must be a number; a stray byte fails in number().
        default: {
            Kind kind = Kind::other;
            qint64 integer = 0;
            if (!number(kind, integer))
                return false;
            m.kind = kind;
            m.integer = integer;
            return true;
        }
        }
    }

    // An object whose members of shape.keys are read into shape.out (see
    // FlatObjectScanner::Shape), the rest checked; at '{'.
    bool object(const FlatObjectScanner::Shape& shape, int depth)
    {
        // Each wanted key needs its output slot.
        if (shape.out.size() < shape.keys.size())
            return false;
        // Every output starts absent, so a key the object lacks reads as absent.
        for (Member& m : shape.out)
            m = Member{};
        ++m_at;
        skipSpace();
        if (take('}'))
            return true;
        std::string unused;
        Member scratch;
        for (;;) {
            std::string_view key;
            bool escaped = false;
            // An escaped key would have to be decoded to be matched; rare enough to leave.
            if (!take('"') || !string(false, key, unused, escaped) || escaped)
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            std::size_t index = shape.keys.size();
            // No break: with a key listed twice, the last slot that names it is filled.
            for (std::size_t i = 0; i < shape.keys.size(); ++i)
                if (shape.keys[i] == key)
                    index = i;
            const FlatObjectScanner::Shape* inner =
                index < shape.inner.size() && index < shape.keys.size() ? shape.inner[index] : nullptr;
            // Members not asked for are still checked fully, with the same depth limit, since the
            // whole object must be valid.
            if (index == shape.keys.size()) {
                if (!value(scratch, false, depth))
                    return false;
            } else if (inner && m_at != m_end && (*m_at == '{' || *m_at == '[')) {
                if (!nested(*inner, shape.out[index], depth))
                    return false;
            } else if (!value(shape.out[index], true, depth)) {
                return false;
            }
            skipSpace();
            if (take('}'))
                return true;
            // After a member only a comma or the closing brace may follow; a trailing comma before
            // the brace fails at the next key's quote.
            if (!take(','))
                return false;
            skipSpace();
        }
    }

private:
    // An array or object, checked throughout; one with content needs depth
    // of at least 1, its values get one level less.
    bool container(int depth)
    {
        const char close = *m_at == '[' ? ']' : '}';
        ++m_at;
        skipSpace();
        // Empty containers pass at any depth, even below 1.
        if (take(close))
            return true;
        // E.g. at maxDepth 0 a member [] passes but [1] fails; at 1, [1] passes and [[1]] fails.
        if (depth < 1)
            return false;
        Member scratch;
        for (;;) {
            if (close == '}') {
                std::string_view key;
                std::string unused;
                bool escaped = false;
                // Keys here are only checked, so escaped keys are allowed.
                if (!take('"') || !string(false, key, unused, escaped))
                    return false;
                skipSpace();
                if (!take(':'))
                    return false;
                skipSpace();
            }
            if (!value(scratch, false, depth - 1))
                return false;
            skipSpace();
            if (take(close))
                return true;
            if (!take(','))
                return false;
            skipSpace();
        }
    }

    // A value read for an inner shape: an object, or an array whose first
    // element is one (the others checked).
    bool nested(const FlatObjectScanner::Shape& inner, Member& m, int depth)
    {
        const char* begin = m_at;
        // Reading an inner shape spends one depth level, like any container with content.
        if (depth < 1)
            return false;
        m = Member{};
        if (*m_at == '{') {
            if (!object(inner, depth - 1))
                return false;
            m.kind = Kind::object;
        } else {
            // Cleared here too, so an empty array leaves the inner members absent.
            for (Member& member : inner.out)
                member = Member{};
            ++m_at;
            skipSpace();
            qint64 count = 0;
            Member scratch;
            if (!take(']')) {
                for (;;) {
                    if (count == 0) {
                        // The first element must itself be an object read for the inner shape; the
                        // others are only checked.
                        if (m_at == m_end || *m_at != '{' || !object(inner, depth - 1))
                            return false;
                    } else if (!value(scratch, false, depth - 1)) {
                        return false;
                    }
                    ++count;
                    skipSpace();
                    if (take(']'))
                        break;
                    if (!take(','))
                        return false;
                    skipSpace();
                }
            }
            m.kind = Kind::array;
            // For an array, integer holds the element count, e.g. 3 for an array of one object
            // followed by 1 and 2.
            m.integer = count;
        }
        m.text = std::string_view(begin, std::size_t(m_at - begin));
        return true;
    }

    // Whether the number that starts at begin and ends here is one the
    // parser takes: it refuses what overflows a double. Read in the C
    // locale whatever the process's locale, as the parser reads it.
    bool isFinite(const char* begin) const
    {
        // Created once and kept for the process, so strtod_l reads a dot as the decimal point in
        // any locale.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        // Copied so that strtod_l gets a terminated string ending where the number ends.
        const std::string text(begin, std::size_t(m_at - begin));
        // strtod_l yields an infinite value when the number overflows a double, e.g. 1e400, which
        // makes the scan fail.
        return std::isfinite(strtod_l(text.c_str(), nullptr, c));
    }

    bool someDigits()
    {
        const char* from = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        return m_at != from;
    }

    bool hex4(char32_t& code)
    {
        if (m_end - m_at < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const char h = *m_at++;
            // code is shifted before each digit is added; callers start it at 0, so four digits
            // make the whole value.
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= char32_t(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= char32_t(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= char32_t(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    static void appendUtf8(std::string& out, char32_t code)
    {
        // E.g. U+00E9 gives 0xC3 0xA9: 0xC0 | (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
        if (code < 0x80) {
            out.push_back(char(code));
        } else if (code < 0x800) {
            out.push_back(char(0xC0 | (code >> 6)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(char(0xE0 | (code >> 12)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (code >> 18)));
            out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
    }

    // One multi-byte UTF-8 sequence, well formed (RFC 3629: no overlong
    // forms, no surrogates, nothing above U+10FFFF).
    bool utf8Sequence()
    {
        const auto byte = [this](std::ptrdiff_t i) { return static_cast<unsigned char>(m_at[i]); };
        const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
        const unsigned char b0 = byte(0);
        const std::ptrdiff_t left = m_end - m_at;
        // C0 and C1 could only start overlong two-byte forms, so lead bytes start at C2.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (left < 2 || !continuation(byte(1)))
                return false;
            m_at += 2;
            return true;
        }
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (left < 3)
                return false;
            const unsigned char b1 = byte(1);
            // After E0 the second byte must be A0 or above against overlong forms; after ED it
            // must stay below A0, which keeps out the surrogates D800 to DFFF.
            const bool ok = b0 == 0xE0   ? b1 >= 0xA0 && b1 <= 0xBF
                            : b0 == 0xED ? b1 >= 0x80 && b1 <= 0x9F
                                         : continuation(b1);
            if (!ok || !continuation(byte(2)))
                return false;
            m_at += 3;
            return true;
        }
        if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (left < 4)
                return false;
            const unsigned char b1 = byte(1);
            // After F0 the second byte must be 90 or above against overlong forms; after F4 it
            // must stay at 8F or below, so nothing passes U+10FFFF.
            const bool ok = b0 == 0xF0   ? b1 >= 0x90 && b1 <= 0xBF
                            : b0 == 0xF4 ? b1 >= 0x80 && b1 <= 0x8F
                                         : continuation(b1);
            if (!ok || !continuation(byte(2)) || !continuation(byte(3)))
                return false;
            m_at += 4;
            return true;
        }
        // Bytes 80 to C1 and F5 to FF cannot start a sequence.
        return false;
    }

    const char* m_at;
    const char* m_end;
};

}  // namespace

bool FlatObjectScanner::scan(std::string_view data, std::span<const std::string_view> keys, std::span<Member> out,
                             int maxDepth)
{
    // The flat form is a Shape without inner shapes.
    return scan(data, Shape{keys, out}, maxDepth);
}

bool FlatObjectScanner::scan(std::string_view data, const Shape& shape, int maxDepth)
{
    Cursor in(data);
    in.skipSpace();
    // Only an object is accepted at the top, not an array or any other value.
    if (in.atEnd() || in.peek() != '{' || !in.object(shape, maxDepth))
        return false;
    in.skipSpace();
    // Anything but blank space after the object makes the scan fail.
    return in.atEnd();
}

}  // namespace quorvel
