/*
 * Parses colour text by first trimming every non-letter, non-digit character from both ends (so
 * "#" and spaces go) and reading the rest as a hexadecimal value. The channel layout is then
 * picked by the trimmed text's grapheme count (3, 6 or 8). Any other count keeps the fallback
 * channels 1, 1, 0, 1.
 */
#include "content/HexColor.h"

#include <QTextBoundaryFinder>

#include <limits>

namespace quorvel {

namespace {

bool isLetterOrDigit(uint c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

int hexDigit(uint c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// Reads hexadecimal digits from the start, with an optional "0x" prefix, the
// way a number scanner does; 0 when nothing is readable, saturating on overflow.
quint64 scanHex(const QList<uint>& s)
{
    qsizetype i = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hexDigit(s[2]) >= 0)
        i = 2;
    quint64 v = 0;
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0)
            break;
        // Shifting left by four would drop high bits once v exceeds max >> 4, so the scan stops
        // and returns the maximum instead.
        if (v > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        v = (v << 4) | quint64(d);
    }
    return v;
}

qsizetype graphemeCount(const QString& s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

}  // namespace

QColor HexColor::fromHex(const QString& text)
{
    QList<uint> scalars = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = scalars.size();
    while (begin < end && !isLetterOrDigit(scalars[begin]))
        ++begin;
    while (end > begin && !isLetterOrDigit(scalars[end - 1]))
        --end;
    scalars = scalars.mid(begin, end - begin);
    const quint64 v = scanHex(scalars);
    int r = 1, g = 1, b = 0, a = 1;
    // The layout is chosen by the grapheme count of the whole trimmed text, not by the digits
    // read, so a "0x" prefix or a non-hex letter counts too: "0xFFF" has five graphemes and falls
    // to the default.
    switch (graphemeCount(QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), scalars.size()))) {
    case 3:
        // Multiplying a 4-bit digit by 17 repeats it in both nibbles: "#F80" gives v = 0xF80, r =
        // 15*17 = 255, g = 8*17 = 136, b = 0.
        r = int((v >> 8) * 17 & 0xFF);
        g = int(((v >> 4) & 0xF) * 17);
        b = int((v & 0xF) * 17);
        a = 255;
        break;
    case 6:
        r = int((v >> 16) & 0xFF);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
        a = 255;
        break;
    case 8:
        // The 8-digit form takes alpha from the top byte: "80FF0000" gives a = 0x80, r = 0xFF, g =
        // b = 0.
        a = int((v >> 24) & 0xFF);
        r = int((v >> 16) & 0xFF);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
        break;
    default: break;
    }
    return QColor::fromRgb(r, g, b, a);
}

}  // namespace quorvel
