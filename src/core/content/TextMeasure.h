#pragma once

#include <QString>
#include <QStringView>

namespace quorvel {

// Text helpers shared by the content code: identifier hashes and lengths in
// user-perceived characters.
class TextMeasure {
public:
    // A 64-bit FNV-1a hash of the UTF-16 units: stable across runs, so
    // identifiers and cache keys can be compared between processes too.
    static qint64 hash(QStringView text);
    // The hash written as a signed decimal integer.
    static QString hashText(QStringView text);
    // Number of grapheme clusters.
    static qsizetype characterCount(QStringView text);
    // Whether the text has more than `limit` grapheme clusters; cheap when the
    // UTF-16 length already decides it.
    static bool exceedsCharacters(QStringView text, qsizetype limit);
};

}  // namespace quorvel
