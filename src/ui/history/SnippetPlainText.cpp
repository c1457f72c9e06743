/*
 * Strips Markdown marks from a one-line snippet in two passes. The first walks the snippet and
 * clears a keep flag on each mark character it can recognise from the line alone. The second
 * copies the kept characters, folds runs of whitespace into one space, and records where each old
 * index lands, and that map then moves the highlight ranges. Trailing spaces are cut after the map
 * is built, so mapped positions are clamped to the final length.
 */
#include "history/SnippetPlainText.h"

#include <QList>

#include <algorithm>

namespace quorvel {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

// Whether the run of `c` starting at i, `length` long, is a whole word of
// its own: spaces, pipes or the ends of the line around it.
bool standsAlone(QStringView s, qsizetype i, qsizetype length)
{
    // A "…" marking where the snippet was cut counts as an edge just as a space or a pipe does.
    const auto edge = [](QChar c) { return c.isSpace() || c == u'|' || c == u'…'; };
    return (i == 0 || edge(s[i - 1])) && (i + length >= s.size() || edge(s[i + length]));
}

// Counts the characters from i on that satisfy inRun; gives 0 when s[i] does not, or when i is at
// the end.
qsizetype runLength(QStringView s, qsizetype i, auto&& inRun)
{
    qsizetype end = i;
    while (end < s.size() && inRun(s[end]))
        ++end;
    return end - i;
}

}  // namespace

HistorySearchHit SnippetPlainText::of(const HistorySearchHit& hit)
{
    const QStringView s(hit.snippet);
    const qsizetype n = s.size();
    QList<bool> keep(n, true);
    // Where a block's marks may stand: the line's start, after the "…" of a
    // cut.
    const qsizetype lineStart = n > 0 && s[0] == u'…' ? 1 : 0;

    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        // A whole run of the same mark is judged at once. For "*", the run is dropped when only
        // one side touches text: in "**word** x" both runs go. A run with spaces on both sides is
        // dropped only at lineStart, as a bullet, so "a * b" keeps its star. A lone "~" always
        // stays.
        if (c == u'*' || c == u'_' || c == u'~') {
            const qsizetype length = runLength(s, i, [c](QChar x) { return x == c; });
            const bool before = i > 0 && !s[i - 1].isSpace();
            const bool after = i + length < n && !s[i + length].isSpace();
            bool drop = false;
            if (c == u'~')
                drop = length == 2;
            else if (c == u'_')
                // Not the joins of snake_case words.
                drop = !(i > 0 && isWordChar(s[i - 1]) && i + length < n && isWordChar(s[i + length]));
            else
                // A list's bullet at the start, or emphasis against a word.
                drop = before != after || (i == lineStart && !before && !after);
            if (drop)
                for (qsizetype k = i; k < i + length; ++k)
                    keep[k] = false;
            i += length;
            continue;
        }
        if (c == u'`') {
            keep[i++] = false;
            continue;
        }
        // A heading mark is one to six "#" at the line's start or after a space, followed by a
        // space; the marks and that space go. Otherwise the whole run is skipped and kept, as in
        // "#tag".
        if (c == u'#' && (i == lineStart || s[i - 1].isSpace())) {
            const qsizetype length = runLength(s, i, [](QChar x) { return x == u'#'; });
            if (length <= 6 && i + length < n && s[i + length] == u' ') {
                for (qsizetype k = i; k <= i + length; ++k)
                    keep[k] = false;
                i += length + 1;
                continue;
            }
            i += length;
            continue;
        }
        // Only the marker goes; the space after it stays, and the copy pass drops it because the
        // output is still empty.
        if ((c == u'>' || c == u'-' || c == u'+') && i == lineStart && i + 1 < n && s[i + 1] == u' ') {
            keep[i] = false;
            i += 1;
            continue;
        }
        if (c == u'|') {
            keep[i++] = false;
            continue;
        }
        // This branch is reached only by a "-" that is not a line-start bullet. A run of three or
        // more dashes and colons standing alone goes, while "10:30" or "a - b" stay.
        if (c == u'-' || c == u':') {
            // A table's rule: "---", ":---:".
            const qsizetype length = runLength(s, i, [](QChar x) { return x == u'-' || x == u':'; });
            if (length >= 3 && standsAlone(s, i, length))
                for (qsizetype k = i; k < i + length; ++k)
                    keep[k] = false;
            i += length;
            continue;
        }
        // The "!" of an image goes, and the "[" after it is then handled as a link.
        if (c == u'!' && i + 1 < n && s[i + 1] == u'[') {
            keep[i++] = false;
            continue;
        }
        // The text of a link is kept only when "](" comes before any other "["; the "[" goes,
        // along with everything from "](" through ")", or to the line's end when no ")" follows.
        // For example, "see [docs](x.md) now" becomes "see docs now".
        if (c == u'[') {
            // "[text](target)": the text stays.
            const qsizetype close = s.indexOf(u"](", i + 1);
            const qsizetype open = s.indexOf(u'[', i + 1);
            if (close > i && (open < 0 || open > close)) {
                const qsizetype end = s.indexOf(u')', close + 2);
                keep[i] = false;
                const qsizetype last = end < 0 ? n - 1 : end;
                for (qsizetype k = close; k <= last; ++k)
                    keep[k] = false;
                i = last + 1;
                continue;
            }
        }
        ++i;
    }

    // Copy what stays, one space where spaces now meet, and the new place of
    // every character of the old snippet.
    HistorySearchHit out = hit;
    out.snippet.clear();
    out.highlights.clear();
    // at[i] is the output length before character i, so a dropped character maps to where the next
    // kept one lands; at[n] is the length before trimming.
    QList<qsizetype> at(n + 1, 0);
    for (qsizetype i = 0; i < n; ++i) {
        at[i] = out.snippet.size();
        if (!keep[i])
            continue;
        // Leading whitespace and whitespace that would follow a space are skipped; every kept
        // whitespace character becomes a plain space.
        if (s[i].isSpace() && (out.snippet.isEmpty() || out.snippet.endsWith(u' ')))
            continue;
        out.snippet += s[i].isSpace() ? QChar(u' ') : s[i];
    }
    at[n] = out.snippet.size();
    while (out.snippet.endsWith(u' '))
        out.snippet.chop(1);
    // Highlights are mapped through at[]. In "**word** x", the range (0,8) maps to (0,4), which is
    // "word"; a range covering only dropped marks maps to nothing and is dropped.
    for (const HistorySearchHit::Range& r : hit.highlights) {
        const qsizetype start = std::clamp<qsizetype>(r.start, 0, n);
        const qsizetype end = std::clamp<qsizetype>(qsizetype(r.start) + r.length, start, n);
        const qsizetype from = std::min(at[start], out.snippet.size());
        const qsizetype to = std::min(at[end], out.snippet.size());
        if (to > from)
            out.highlights.append({int(from), int(to - from)});
    }
    return out;
}

}  // namespace quorvel
