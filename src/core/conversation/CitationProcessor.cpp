/*
 * Rewrites citation markers in answer text into Markdown links, in one left-to-right pass per
 * text. processCitationMarkers finds each bracketed marker with digitLengthAt and reads its number
 * with parseDecimal. When that number names a source, it emits a link whose address goes through
 * escapeUrl and whose title goes through escapeTitle, which in turn uses withoutLoneSurrogates and
 * isQueryAllowed. processChunksWithCitations applies the same pass to each chunk, and no state is
 * kept between calls.
 */
#include "conversation/CitationProcessor.h"

#include <limits>

namespace quorvel {

namespace {

// The marker's brackets, U+3010 and U+3011, each compared as a single UTF-16 unit.
constexpr char16_t kOpen = u'\u3010';
constexpr char16_t kClose = u'\u3011';

// Length in UTF-16 units of the Unicode decimal digit at i, or 0.
qsizetype digitLengthAt(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    // A digit outside the Basic Multilingual Plane spans a surrogate pair, so it counts as two
    // units; a lone high surrogate falls through to the single-unit check and is not a digit.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        const char32_t cp = QChar::surrogateToUcs4(c, text.at(i + 1));
        return QChar::category(cp) == QChar::Number_DecimalDigit ? 2 : 0;
    }
    return c.category() == QChar::Number_DecimalDigit ? 1 : 0;
}

// The marker number when the digits are plain ASCII and fit a 64-bit integer.
std::optional<qint64> parseDecimal(QStringView digits)
{
    qint64 value = 0;
    for (QChar c : digits) {
        // Only ASCII digits give a number, so a marker matched on other Unicode digits returns
        // nullopt and stays in the text.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int d = c.unicode() - u'0';
        // Refuses before multiplying whenever value * 10 + d would pass the qint64 maximum
        // 9223372036854775807: with d = 8, (max - 8) / 10 is 922337203685477579, so a value of
        // 922337203685477580 is refused.
        if (value > (std::numeric_limits<qint64>::max() - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

bool isQueryAllowed(unsigned char b)
{
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))
        return true;
    switch (b) {
    case '-':
    case '.':
    case '_':
    case '~':  // unreserved
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':  // sub-delimiters
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?': return true;
    default: return false;
    }
}

QString withoutLoneSurrogates(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // A valid pair is stepped over whole; any other surrogate unit becomes U+FFFD, so toUtf8
        // never meets an unpaired one.
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

}  // namespace

QString CitationProcessor::escapeUrl(const QString& url)
{
    QString out = url;
    out.replace(u'(', QLatin1String("%28"));
    out.replace(u')', QLatin1String("%29"));
    out.replace(u'|', QLatin1String("%7C"));
    out.replace(u'~', QLatin1String("%7E"));
    return out;
}

QString CitationProcessor::escapeTitle(const QString& title)
{
    // Unpaired surrogates become U+FFFD, so encoding cannot fail and the link
    // stays well-formed whatever the title holds.
    const QByteArray utf8 = withoutLoneSurrogates(title).toUtf8();
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        // Each UTF-8 byte outside the allowed set becomes %XX in uppercase hex, so a two-byte
        // character turns into six characters.
        if (isQueryAllowed(b)) {
            out += QLatin1Char(char(b));
        } else {
            out += u'%';
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    // The allowed set keeps ( ) and ~, which would end the Markdown link or split its ~-separated
    // fields, so they are encoded after the byte pass.
    out.replace(u'(', QLatin1String("%28"));
    out.replace(u')', QLatin1String("%29"));
    out.replace(u'~', QLatin1String("%7E"));
    return out;
}

QString CitationProcessor::processCitationMarkers(const QString& text, const QList<WebSearchSource>& sources)
{
    // Without sources or any opening bracket, the input is returned unchanged.
    if (sources.isEmpty() || !text.contains(QChar(kOpen)))
        return text;

    QString out;
    qsizetype copiedUpTo = 0;
    // close is reused while it still lies at or beyond the current digits, so a text full of
    // opening brackets with no closing one searches for a closing bracket once; each search starts
    // past the previous one, keeping the pass linear.
    qsizetype close = -1;  // the first closing bracket at or after the last place looked
    qsizetype pos = 0;
    const qsizetype size = text.size();
    for (;;) {
        const qsizetype open = text.indexOf(QChar(kOpen), pos);
        if (open < 0)
            break;
        qsizetype digitsEnd = open + 1;
        while (digitsEnd < size) {
            const qsizetype n = digitLengthAt(text, digitsEnd);
            if (n == 0)
                break;
            digitsEnd += n;
        }
        // An opening bracket not followed by a digit is no marker, and scanning resumes just after
        // it.
        if (digitsEnd == open + 1) {
            pos = open + 1;
            continue;
        }
        if (close < digitsEnd) {
            close = text.indexOf(QChar(kClose), digitsEnd);
            if (close < 0)
                break;  // no later marker can close either
        }
        const qsizetype matchEnd = close + 1;
        pos = matchEnd;

        const auto number = parseDecimal(QStringView(text).sliced(open + 1, digitsEnd - open - 1));
        // Numbers count from 1: with three sources, 【3†x】 takes sources[2], while 【0】 or 【4】 stay
        // as they are; pos has already moved past them but copiedUpTo has not, so they go out with
        // the next copied slice.
        if (!number || *number < 1 || *number > sources.size())
            continue;  // left in place, copied with the text after it
        const WebSearchSource& source = sources.at(qsizetype(*number - 1));
        const QString n = QString::number(*number);
        if (out.isEmpty())
            out.reserve(size + 256);
        out += QStringView(text).sliced(copiedUpTo, open - copiedUpTo);
        // For "a【3†source】b", open is 1, digitsEnd 3 and close 10, and the output becomes
        // "a[3](#cite-3~URL~TITLE)b".
        out += u'[' + n + QLatin1String("](#cite-") + n + u'~' + escapeUrl(source.url) + u'~' +
               escapeTitle(source.title) + u')';
        copiedUpTo = matchEnd;
    }
    // copiedUpTo stays 0 only when nothing was replaced, because every replacement ends past its
    // opening bracket; the original string is then returned as is.
    if (copiedUpTo == 0)
        return text;
    out += QStringView(text).sliced(copiedUpTo);
    return out;
}

QList<ContentChunk> CitationProcessor::processChunksWithCitations(const QList<ContentChunk>& chunks,
                                                                  const QList<WebSearchSource>& sources)
{
    // Each chunk is copied and only its content is rewritten.
    QList<ContentChunk> out = chunks;
    if (sources.isEmpty())
        return out;
    for (ContentChunk& chunk : out)
        chunk.setContent(processCitationMarkers(chunk.content(), sources));
    return out;
}

}  // namespace quorvel
