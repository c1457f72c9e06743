/*
 * Turns search text into prefix terms, folded to lower case without accents, and an expression of
 * quoted prefix phrases for the index. The in-memory checks split text into words with the same
 * word-character rule, fold each word, and count a word as matching when it starts with a term.
 * firstMatch, matchesAll and snippet all build on matchesWord; snippet also places highlights
 * inside the one-line excerpt it builds.
 */
#include "history/HistorySearchQuery.h"

#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

namespace {
// The characters the index's tokenizer keeps inside words.
bool isWordChar(QChar c)
{
    // In ASCII only letters and digits count, so punctuation and underscore split words.
    if (c.unicode() < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    // Both surrogate halves count, so a character outside the BMP never splits a word.
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate() || c.category() == QChar::Other_PrivateUse;
}

void appendFolded(QChar c, QString& out)
{
    const char16_t u = c.unicode();
    if (u < 0x80) {
        out += (u >= 'A' && u <= 'Z') ? QChar(char16_t(u + 32)) : c;
        return;
    }
    if (c.isMark())
        return;  // a combining accent
    QChar base = c;
    // Only the first character of a canonical decomposition is kept: "É" decomposes to "E" plus a
    // combining accent and folds to "e".
    if (c.decompositionTag() == QChar::Canonical) {
        const QString parts = c.decomposition();
        if (!parts.isEmpty())
            base = parts.at(0);
    }
    out += base.toCaseFolded();
}

// Calls f(start, length) for each word of text.
template <typename F> void forEachWord(QStringView text, F f)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && !isWordChar(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && isWordChar(text[i]))
            ++i;
        if (i > start && !f(start, i - start))
            return;
    }
}
}  // namespace

QString HistorySearchQuery::fold(QStringView word)
{
    QString out;
    out.reserve(word.size());
    for (QChar c : word)
        appendFolded(c, out);
    return out;
}

HistorySearchQuery::HistorySearchQuery(const QString& text)
{
    const QStringList pieces = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList phrases;
    for (QString piece : pieces) {
        // The limit counts phrases, not terms: "e-mail" is one phrase but adds two terms.
        if (phrases.size() == kMaxWords)
            break;
        piece.truncate(kMaxWordLength);
        // Truncation can split a surrogate pair; the lone high half is dropped.
        if (piece.size() && piece.back().isHighSurrogate())
            piece.chop(1);
        bool hasWord = false;
        forEachWord(piece, [&](qsizetype start, qsizetype length) {
            hasWord = true;
            m_terms.append(fold(QStringView(piece).sliced(start, length)));
            return true;
        });
        if (!hasWord)
            continue;  // only punctuation: nothing the index could hold
        // Each piece becomes a phrase with inner quotes doubled and a trailing *: the input say
        // "hi" gives "say"* """hi"""*.
        phrases.append(u'"' + QString(piece).replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\"*"));
    }
    m_expression = phrases.join(u' ');
}

bool HistorySearchQuery::matchesWord(QStringView word, QString& scratch) const
{
    // Most words fail on their first letter; only those that pass are folded whole.
    scratch.clear();
    appendFolded(word[0], scratch);
    // A first letter that folds to nothing, a combining mark, skips the quick check.
    if (!scratch.isEmpty()) {
        const QChar first = scratch[0];
        if (std::none_of(m_terms.begin(), m_terms.end(), [first](const QString& t) { return t.startsWith(first); }))
            return false;
    }
    scratch.clear();
    for (QChar c : word)
        appendFolded(c, scratch);
    // Prefix match: the term "run" matches "Running" once that is folded to "running".
    for (const QString& term : m_terms)
        if (scratch.startsWith(term))
            return true;
    return false;
}

qsizetype HistorySearchQuery::firstMatch(QStringView text) const
{
    QString scratch;
    qsizetype first = -1;
    forEachWord(text, [&](qsizetype start, qsizetype length) {
        if (matchesWord(text.sliced(start, length), scratch)) {
            first = start;
            return false;
        }
        return true;
    });
    return first;
}

bool HistorySearchQuery::matchesAll(QStringView text) const
{
    // With no terms nothing matches.
    if (m_terms.isEmpty())
        return false;
    QList<bool> found(m_terms.size(), false);
    qsizetype missing = m_terms.size();
    QString scratch;
    forEachWord(text, [&](qsizetype start, qsizetype length) {
        scratch = fold(text.sliced(start, length));
        for (qsizetype i = 0; i < m_terms.size(); ++i) {
            // One word may satisfy several terms, and the scan stops as soon as none is missing.
            if (!found[i] && scratch.startsWith(m_terms[i])) {
                found[i] = true;
                --missing;
            }
        }
        return missing > 0;
    });
    return missing == 0;
}

HistorySearchHit HistorySearchQuery::snippet(QStringView text) const
{
    QString scratch;
    const qsizetype first = firstMatch(text);
    // Start a little before the match, at the beginning of a word.
    qsizetype from = 0;
    // from starts kSnippetLead units before the match and moves forward out of any word it lands
    // in, so the excerpt never opens mid-word; from is at least 1 here, so from - 1 is in range.
    if (first > kSnippetLead) {
        from = first - kSnippetLead;
        while (from < first && isWordChar(text[from - 1]))
            ++from;
    }
    qsizetype to = std::min(text.size(), from + kSnippetLength);
    if (to < text.size()) {
        qsizetype end = to;
        // Backs up to the start of a word the cut would split, unless that leaves nothing after
        // the match start, in which case the cut stays.
        while (end > from && isWordChar(text[end - 1]) && isWordChar(text[end]))
            --end;
        if (end > std::max(first, from))
            to = end;
    }
    // Never end between the halves of a surrogate pair.
    if (to < text.size() && text[to - 1].isHighSurrogate())
        --to;
    const QStringView window = text.sliced(from, to - from);

    HistorySearchHit hit;
    QString& out = hit.snippet;
    out.reserve(window.size() + 2);
    if (from > 0)
        out += u'…';
    // One line: runs of white space become one space; words keep their
    // places so the marks can be computed as the text is copied.
    QList<std::pair<qsizetype, qsizetype>> matches;
    // With no match (first is -1) the snippet is the start of the text with no highlights.
    if (first >= 0) {
        forEachWord(window, [&](qsizetype start, qsizetype length) {
            if (matchesWord(window.sliced(start, length), scratch))
                matches.append({start, length});
            return true;
        });
    }
    qsizetype next = 0;
    // After a leading ellipsis, white space right behind it is dropped.
    bool lastWasSpace = from > 0;
    for (qsizetype i = 0; i < window.size(); ++i) {
        if (next < matches.size() && matches[next].first == i) {
            // Highlight offsets are taken in out, after the ellipsis and collapsed spaces, not in
            // text.
            hit.highlights.append({int(out.size()), int(matches[next].second)});
            out += window.sliced(i, matches[next].second);
            i += matches[next].second - 1;
            ++next;
            lastWasSpace = false;
            continue;
        }
        const QChar c = window[i];
        if (c.isSpace()) {
            if (!lastWasSpace && !out.isEmpty())
                out += u' ';
            lastWasSpace = true;
        } else {
            out += c;
            lastWasSpace = false;
        }
    }
    while (out.endsWith(u' '))
        out.chop(1);
    // Only snippet and highlights are set; id, title and messageId are left empty.
    if (to < text.size())
        out += u'…';
    return hit;
}

}  // namespace quorvel
