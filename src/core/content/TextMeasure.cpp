/*
 * Hashes text and counts its grapheme clusters.
 */
#include "content/TextMeasure.h"

#include "models/Message.h"

#include <QTextBoundaryFinder>

namespace quorvel {

qint64 TextMeasure::hash(QStringView text)
{
    // Each UTF-16 unit feeds its low byte and then its high byte through the FNV-1a
    // xor-and-multiply step.
    quint64 h = 14695981039346656037ULL;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        h ^= quint64(u & 0xFF);
        h *= 1099511628211ULL;
        h ^= quint64(u >> 8);
        h *= 1099511628211ULL;
    }
    return qint64(h);
}

QString TextMeasure::hashText(QStringView text)
{
    return QString::number(hash(text));
}

qsizetype TextMeasure::characterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    // Each boundary after the start ends one cluster, so "e" with a combining accent followed by
    // "x" counts 2.
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

bool TextMeasure::exceedsCharacters(QStringView text, qsizetype limit)
{
    return hasAtLeastCharacters(text, limit + 1);
}

}  // namespace quorvel
