/*
 * Turns the citation links of a message, written «[N](#cite-M~ADDRESS~TITLE)», into links a
 * Markdown reader can follow. One shared scanner finds each link, decodes its address and hands it
 * to a writer. Stripping writes the link as «[host](address)». The plain form writes
 * «[N](address)» with link-breaking characters re-encoded. Text that never contains "#cite-" is
 * returned unchanged before any scanning.
 */
#include "content/CitationLinks.h"

#include <QStringDecoder>
#include <QUrl>

namespace quorvel {

namespace {

// Value of one hex digit in either case; -1 marks a byte that is not a hex digit, such as 'g' or
// '%'.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads one or more ASCII digits at pos; false when there are none.
bool skipDigits(const QString& s, qsizetype& pos)
{
    const qsizetype start = pos;
    while (pos < s.size() && isAsciiDigit(s.at(pos)))
        ++pos;
    return pos > start;
}

// Advances pos past the literal only when the text at pos starts with it; on a mismatch pos is
// left where it was.
bool skipLiteral(const QString& s, qsizetype& pos, QStringView literal)
{
    if (!QStringView(s).mid(pos).startsWith(literal))
        return false;
    pos += literal.size();
    return true;
}

}  // namespace

std::optional<QString> CitationLinks::removingPercentEncoding(const QString& text)
{
    // Decoding works on UTF-8 bytes, so "%C3%A9" becomes the two bytes of "é" before the whole run
    // is turned back into text.
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%') {
            bytes.append(utf8.at(i));
            continue;
        }
        // A '%' needs two more bytes after it: "abc%4" ends too early and gives nothing.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int hi = hexValue(utf8.at(i + 1));
        const int lo = hexValue(utf8.at(i + 2));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    // A stateless decoder reports bytes that are not valid UTF-8, such as a lone "%FF", as an
    // error instead of keeping state for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString CitationLinks::label(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    QString host = url.isValid() ? url.host() : QString();
    if (host.isEmpty())
        return address;
    if (host.startsWith(QStringLiteral("www.")))
        host.remove(0, 4);
    return host;
}

namespace {

// Rewrites every citation link of the text with `write(out, spaced, number,
// address)`; `spaced` tells whether a space came before the link (and is
// consumed with it).
template <typename Write>
QString rewriteCitations(const QString& text, Write write)
{
    if (!text.contains(QStringLiteral("#cite-")))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        // A space directly before '[' is taken together with the link. If the link does not match,
        // only the space is copied, and the '[' is tried again on the next pass.
        const bool spaced = c == u' ' && i + 1 < n && text.at(i + 1) == u'[';
        if (!spaced && c != u'[') {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype linkStart = i;
        qsizetype pos = spaced ? i + 2 : i + 1;
        const qsizetype numberStart = pos;
        const bool numbered = skipDigits(text, pos);
        const qsizetype numberEnd = pos;
        const bool headMatches = numbered && skipLiteral(text, pos, u"](") && skipLiteral(text, pos, u"#cite-") &&
                                 skipDigits(text, pos) && skipLiteral(text, pos, u"~");
        if (!headMatches) {
            // Every character that can start a link is a single UTF-16 unit.
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype addressStart = pos;
        // The address ends at the next '~'. Without one, the rest of the text is copied as it
        // stands and scanning stops.
        const qsizetype secondTilde = text.indexOf(u'~', addressStart);
        if (secondTilde < 0) {
            out.append(QStringView(text).mid(linkStart));
            break;
        }
        int depth = 1;
        qsizetype close = -1;
        // The title may hold balanced parentheses. The link ends at the ')' that brings the depth
        // back to zero, counted from just after the second tilde.
        for (qsizetype j = secondTilde + 1; j < n; ++j) {
            if (text.at(j) == u'(') {
                ++depth;
            } else if (text.at(j) == u')' && --depth == 0) {
                close = j;
                break;
            }
        }
        if (close < 0) {
            out.append(QStringView(text).mid(linkStart));
            break;
        }
        const QString field = text.mid(addressStart, secondTilde - addressStart);
        // A malformed encoding keeps the raw field as the address.
        const QString address = CitationLinks::removingPercentEncoding(field).value_or(field);
        write(out, spaced, QStringView(text).mid(numberStart, numberEnd - numberStart), address);
        i = close + 1;
    }
    return out;
}

}  // namespace

QString CitationLinks::stripCitations(const QString& text)
{
    return rewriteCitations(text, [](QString& out, bool, QStringView, const QString& address) {
        out += QStringLiteral(" [") + label(address) + QStringLiteral("](") + address + u')';
    });
}

QString CitationLinks::plainCitations(const QString& text)
{
    return rewriteCitations(text, [](QString& out, bool spaced, QStringView number, const QString& address) {
        // Only a consumed space is put back, so the text around the link keeps its spacing.
        if (spaced)
            out += u' ';
        // Characters that would end or break the link are written encoded.
        QString target;
        target.reserve(address.size());
        for (const QChar ch : address) {
            switch (ch.unicode()) {
            case ' ': target += QStringLiteral("%20"); break;
            case '(': target += QStringLiteral("%28"); break;
            case ')': target += QStringLiteral("%29"); break;
            case '<': target += QStringLiteral("%3C"); break;
            case '>': target += QStringLiteral("%3E"); break;
            default: target += ch;
            }
        }
        out += u'[';
        out += number;
        out += QStringLiteral("](") + target + u')';
    });
}

}  // namespace quorvel
