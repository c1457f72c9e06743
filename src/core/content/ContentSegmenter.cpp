/*
 * Splits one message into ordered Markdown, LaTeX and table segments. Code blocks, inline code
 * between blocks and pipe tables are collected first as ranges where mathematics is not sought.
 * Display and then inline formulas are matched outside those ranges. They are merged with the
 * tables by position into one list. The gaps between them become Markdown segments. Ids come from
 * the position and a text hash. Markdown pieces over the length limit are then packed into smaller
 * pieces at paragraph breaks.
 */
#include "content/ContentSegmenter.h"

#include "content/TextMeasure.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace quorvel {

namespace {

using TextRange = ContentSegmenter::TextRange;

const QRegularExpression& codeBlockRegex()
{
    // The lazy "*?" pairs each opening fence with the very next fence, so two blocks never merge
    // into one match.
    static const QRegularExpression re(QStringLiteral("```[\\s\\S]*?```"));
    return re;
}

const QRegularExpression& inlineCodeRegex()
{
    // A span needs at least one non-backtick character, so "``" matches nothing.
    static const QRegularExpression re(QStringLiteral("`[^`]+`"));
    return re;
}

const QRegularExpression& displayLatexRegex()
{
    // Display mathematics may cross lines. The lazy capture stops at the first "\]".
    static const QRegularExpression re(QStringLiteral("\\\\\\[(.+?)\\\\\\]"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// "." of the platform's engine stops at every line terminator, not only at LF.
const QRegularExpression& inlineLatexRegex()
{
    static const QRegularExpression re(
        QStringLiteral("\\\\\\(([^\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}]+?)\\\\\\)"));
    return re;
}

// Terminators that end a line when lines are enumerated. VT, FF and NEL end only inline
// mathematics (see endsInlineMath).
bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

bool endsInlineMath(QChar c)
{
    const char16_t u = c.unicode();
    return isLineTerminator(c) || u == 0x0B || u == 0x0C || u == 0x85;
}

// Appends every match of `re` inside text[from, to) with absolute ranges.
void collectMatches(const QRegularExpression& re, const QString& text, qsizetype from, qsizetype to,
                    QList<TextRange>& out)
{
    // An invalid pattern or an empty span adds nothing.
    if (!re.isValid() || to <= from)
        return;
    const QStringView view = QStringView(text).mid(from, to - from);
    auto it = re.globalMatch(view);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Match positions are relative to the view. With from = 10, a match at 3 is stored at 13.
        out.append({from + m.capturedStart(0), m.capturedLength(0)});
    }
}

// Matches of a pattern that must end with `closing`: nothing after the last
// closing delimiter can match, and cutting it off keeps a text full of
// unclosed openers from costing a scan to the end for each of them.
void collectClosedMatches(const QRegularExpression& re, const QString& text, QStringView closing, QList<TextRange>& out)
{
    const qsizetype last = text.lastIndexOf(closing);
    if (last < 0)
        return;
    // The span ends just after the last closer, so that closer can still be part of a match.
    collectMatches(re, text, 0, last + closing.size(), out);
}

QString hashOf(QStringView s)
{
    return TextMeasure::hashText(s);
}

// A table or formula to emit. tableIndex points into the tables found by findMarkdownTables and is
// -1 for formulas.
struct Special {
    TextRange range;
    bool isTable = false;
    bool isDisplay = false;
    qsizetype tableIndex = -1;
};

}  // namespace

// CR LF counts as one terminator. "a\r\nb" gives "a" at {0,3} and "b" at {3,1}. An empty text
// gives no lines.
QList<ContentSegmenter::LineInfo> ContentSegmenter::enumerateLines(const QString& content)
{
    QList<LineInfo> lines;
    const qsizetype n = content.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        if (!isLineTerminator(content.at(i))) {
            ++i;
            continue;
        }
        qsizetype next = i + 1;
        if (content.at(i) == u'\r' && next < n && content.at(next) == u'\n')
            ++next;
        lines.append({content.mid(start, i - start), {start, next - start}});
        start = next;
        i = next;
    }
    if (start < n)
        lines.append({content.mid(start), {start, n - start}});
    return lines;
}

QList<ContentSegmenter::TableMatch> ContentSegmenter::findMarkdownTables(const QString& content)
{
    QList<TableMatch> matches;
    if (!content.contains(u'|'))
        return matches;
    const QList<LineInfo> lines = enumerateLines(content);
    auto trimmedStart = [](const QString& s) {
        qsizetype b = 0;
        while (b < s.size() && (s.at(b) == u' ' || s.at(b) == u'\t'))
            ++b;
        return b;
    };
    auto beginsWithPipe = [&](const QString& s) {
        const qsizetype b = trimmedStart(s);
        return b < s.size() && s.at(b) == u'|';
    };
    qsizetype i = 0;
    while (i < lines.size()) {
        // A table starts at a line that begins with a pipe, when the next line is accepted as an
        // alignment row.
        if (!beginsWithPipe(lines.at(i).text) || i + 1 >= lines.size() ||
            !ParsedTable::isAlignmentLine(lines.at(i + 1).text)) {
            ++i;
            continue;
        }
        QStringList tableLines{lines.at(i).text, lines.at(i + 1).text};
        qsizetype last = i + 1;
        // A line that begins with a pipe is non-empty after trimming.
        while (last + 1 < lines.size() && beginsWithPipe(lines.at(last + 1).text)) {
            ++last;
            tableLines.append(lines.at(last).text);
        }
        // The range runs from the header line through the last table line's terminator. On a
        // failed parse, scanning moves on by one line only.
        if (auto table = ParsedTable::parseTable(tableLines)) {
            const qsizetype begin = lines.at(i).enclosingRange.location;
            const qsizetype end = lines.at(last).enclosingRange.end();
            matches.append({{begin, end - begin}, std::move(*table)});
            i = last + 1;
        } else {
            ++i;
        }
    }
    return matches;
}

ContentSegments ContentSegmenter::parseContent(const QString& content)
{
    // Over the limit, no mathematics or tables are sought, and the whole text becomes one Markdown
    // segment.
    if (TextMeasure::exceedsCharacters(content, kMaxDetectedCharacters))
        return {{QStringLiteral("md_full_") + hashOf(content), SegmentKind::markdown(content)}};

    // Places where mathematics is never looked for.
    QList<TextRange> excluded;
    collectClosedMatches(codeBlockRegex(), content, u"```", excluded);
    if (content.contains(u'`')) {
        // Inline code is looked for between the code blocks, not across them: a
        // search over the whole text lets a fence's last backtick pair with the
        // next inline span's first, after which every span is read inside out
        // and hides the mathematics between them.
        const QList<TextRange> blocks = excluded;
        qsizetype gapStart = 0;
        // b runs one past the last block so that the gap after the final block is searched too;
        // blocks arrive in text order.
        for (qsizetype b = 0; b <= blocks.size(); ++b) {
            const qsizetype gapEnd = b < blocks.size() ? blocks.at(b).location : content.size();
            if (QStringView(content).mid(gapStart, gapEnd - gapStart).contains(u'`'))
                collectMatches(inlineCodeRegex(), content, gapStart, gapEnd, excluded);
            if (b < blocks.size())
                gapStart = blocks.at(b).end();
        }
    }
    const QList<TableMatch> tables = findMarkdownTables(content);
    for (const TableMatch& t : tables)
        excluded.append(t.range);
    // Excluded ranges checked in start order keep the intersection tests cheap
    // even for texts with thousands of code spans.
    std::sort(excluded.begin(), excluded.end(),
              [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
    // Any excluded range that meets r starts no earlier than r.location - longestExcluded. With
    // ranges {0,5} and {20,3} and r = {22,4}, the search starts at 17, finds {20,3}, and that
    // range intersects r.
    qsizetype longestExcluded = 0;
    for (const TextRange& r : excluded)
        longestExcluded = std::max(longestExcluded, r.length);
    auto isExcluded = [&](const TextRange& r) {
        // Only ranges starting before r's end and not too far before its start can meet it.
        auto it = std::lower_bound(excluded.begin(), excluded.end(), r.location - longestExcluded,
                                   [](const TextRange& e, qsizetype pos) { return e.location < pos; });
        for (; it != excluded.end() && it->location < r.end(); ++it) {
            if (it->intersects(r))
                return true;
        }
        return false;
    };

    struct LatexMatch {
        TextRange range;
        bool isDisplay;
    };
    QList<LatexMatch> latex;
    if (content.contains(QStringLiteral("\\["))) {
        QList<TextRange> found;
        // Display matches go in first and in text order. The binary searches below rely on that
        // prefix of the list.
        collectClosedMatches(displayLatexRegex(), content, u"\\]", found);
        for (const TextRange& r : found) {
            if (!isExcluded(r))
                latex.append({r, true});
        }
    }
    if (content.contains(QStringLiteral("\\("))) {
        QList<TextRange> found;
        // Inline mathematics never crosses a line, so each line is matched on its own.
        const qsizetype n = content.size();
        qsizetype start = 0;
        // "<=" also visits the empty line after a final terminator. Each line ends at the first
        // character that ends inline mathematics, and the next line starts past it.
        while (start <= n) {
            qsizetype end = start;
            while (end < n && !endsInlineMath(content.at(end)))
                ++end;
            const QStringView line = QStringView(content).mid(start, end - start);
            const qsizetype lastClose = line.lastIndexOf(u"\\)");
            // The regex runs only on lines that hold both an opener and a closer, and only up to
            // the last closer.
            if (lastClose >= 0 && line.indexOf(u"\\(") >= 0)
                collectMatches(inlineLatexRegex(), content, start, start + lastClose + 2, found);
            start = end + 1;
        }
        // The display matches are sorted and disjoint: a binary search finds the one that could hold a position.
        const qsizetype displayCount = latex.size();
        auto displayHolding = [&](qsizetype position) {
            auto it = std::upper_bound(latex.begin(), latex.begin() + displayCount, position,
                                       [](qsizetype pos, const LatexMatch& m) { return pos < m.range.location; });
            // An inline match is dropped when its start lies inside a display match.
            return it != latex.begin() && std::prev(it)->range.contains(position);
        };
        auto displayStartsInside = [&](const TextRange& r) {
            auto it = std::lower_bound(latex.begin(), latex.begin() + displayCount, r.location,
                                       [](const LatexMatch& m, qsizetype pos) { return m.range.location < pos; });
            // An inline match is also dropped when a display match starts inside it.
            return it != latex.begin() + displayCount && r.contains(it->range.location);
        };
        for (const TextRange& r : found) {
            if (isExcluded(r) || displayHolding(r.location) || displayStartsInside(r))
                continue;
            latex.append({r, false});
        }
        // A stable merge by start position, which keeps the display matches in their order.
        std::stable_sort(latex.begin(), latex.end(),
                         [](const LatexMatch& a, const LatexMatch& b) { return a.range.location < b.range.location; });
    }

    QList<Special> specials;
    specials.reserve(latex.size() + tables.size());
    for (const LatexMatch& m : latex)
        specials.append({m.range, false, m.isDisplay, -1});
    for (qsizetype t = 0; t < tables.size(); ++t)
        specials.append({tables.at(t).range, true, false, t});
    std::stable_sort(specials.begin(), specials.end(),
                     [](const Special& a, const Special& b) { return a.range.location < b.range.location; });

    std::optional<QTextBoundaryFinder> boundaries;
    // The text's ends always count as boundaries. The finder is built only when a position inside
    // the text is first checked.
    auto onCharacterBoundary = [&](qsizetype position) {
        if (position <= 0 || position >= content.size())
            return true;
        if (!boundaries)
            boundaries.emplace(QTextBoundaryFinder::Grapheme, content);
        boundaries->setPosition(position);
        return boundaries->isAtBoundary();
    };

    ContentSegments segments;
    qsizetype cursor = 0;
    for (const Special& special : specials) {
        const TextRange& r = special.range;
        // A special whose edge splits a character cluster is skipped, and its text stays in the
        // surrounding Markdown. An example is "\)" followed by a combining accent.
        if (!onCharacterBoundary(r.location) || !onCharacterBoundary(r.end()))
            continue;
        // Ids are md_<start>_<hash>, table_<start> and latex_<start>_<hash of the cleaned
        // formula>, so they repeat for the same text at the same place.
        const QString location = QString::number(r.location);
        if (cursor < r.location) {
            const QString text = content.mid(cursor, r.location - cursor);
            segments.append({QStringLiteral("md_") + location + u'_' + hashOf(text), SegmentKind::markdown(text)});
        }
        if (special.isTable) {
            segments.append(
                {QStringLiteral("table_") + location, SegmentKind::makeTable(tables.at(special.tableIndex).table)});
        } else {
            QString source = content.mid(r.location, r.length);
            const bool delimited =
                special.isDisplay ? source.startsWith(QStringLiteral("\\[")) && source.endsWith(QStringLiteral("\\]"))
                                  : source.startsWith(QStringLiteral("\\(")) && source.endsWith(QStringLiteral("\\)"));
            // "\(x^2\)" becomes "x^2". Only a source with both delimiters of its kind is cut.
            if (delimited)
                source = source.mid(2, source.size() - 4);
            const QString sanitized = sanitizeLatex(source);
            segments.append({QStringLiteral("latex_") + location + u'_' + hashOf(sanitized),
                             SegmentKind::latex(sanitized, special.isDisplay)});
        }
        // The cursor never moves back, even when a range ends before it.
        cursor = std::max(cursor, r.end());
    }
    if (cursor < content.size()) {
        const QString rest = content.mid(cursor);
        segments.append({QStringLiteral("md_end_") + hashOf(rest), SegmentKind::markdown(rest)});
    }
    // Reached for an empty text, which still yields one empty Markdown segment.
    if (segments.isEmpty())
        return {{QStringLiteral("md_full_") + hashOf(content), SegmentKind::markdown(content)}};

    ContentSegments result;
    result.reserve(segments.size());
    for (ContentSegment& segment : segments) {
        if (segment.kind.kind == SegmentKind::Kind::markdown &&
            TextMeasure::exceedsCharacters(segment.kind.text, kMaxMarkdownSegmentCharacters))
            result.append(splitMarkdownSegment(segment.kind.text, segment.id));
        else
            result.append(std::move(segment));
    }
    return result;
}

// Packs paragraphs, split on "\n\n", greedily into pieces of at most
// kMaxMarkdownSegmentCharacters. A single longer paragraph stays whole in its own piece. The
// pieces are named baseId_split_0, _1 and so on.
ContentSegments ContentSegmenter::splitMarkdownSegment(const QString& text, const QString& baseId)
{
    ContentSegments parts;
    QString current;
    qsizetype currentCount = 0;
    bool started = false;  // current holds a paragraph, if only an empty one
    int k = 0;
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"), Qt::KeepEmptyParts);
    for (const QString& p : paragraphs) {
        const qsizetype pCount = TextMeasure::characterCount(p);
        // Joining only merges clusters across a CR followed by the LF of the separator.
        const qsizetype candidateCount =
            !started ? pCount : currentCount + 2 + pCount - (current.endsWith(u'\r') ? 1 : 0);
        // An empty paragraph (a run of blank lines) stays with the text before
        // it: a piece starting with one would lose its separator in the join.
        if (candidateCount > kMaxMarkdownSegmentCharacters && !current.isEmpty() && !p.isEmpty()) {
            parts.append({baseId + QStringLiteral("_split_") + QString::number(k), SegmentKind::markdown(current)});
            ++k;
            current = p;
            currentCount = pCount;
        } else {
            if (!started)
                current = p;
            else
                current += QStringLiteral("\n\n") + p;
            currentCount = candidateCount;
        }
        started = true;
    }
    if (!current.isEmpty())
        parts.append({baseId + QStringLiteral("_split_") + QString::number(k), SegmentKind::markdown(current)});
    return parts;
}

QString ContentSegmenter::sanitizeLatex(const QString& latex)
{
    // Surrounding whitespace is trimmed, but a formula of whitespace alone keeps its original
    // text.
    QString s = latex.trimmed();
    if (s.isEmpty())
        s = latex;
    if (s.contains(QStringLiteral("\\text{")))
        return normalizeTextCommands(s);
    return s;
}

// Each "\text{...}" with balanced braces is passed to rewriteTextContent. From an unclosed one
// onwards, the rest is copied unchanged.
QString ContentSegmenter::normalizeTextCommands(const QString& s)
{
    static const QString command = QStringLiteral("\\text{");
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        if (!QStringView(s).mid(i).startsWith(command)) {
            out.append(s.at(i));
            ++i;
            continue;
        }
        const qsizetype innerStart = i + command.size();
        int depth = 1;
        qsizetype close = -1;
        for (qsizetype j = innerStart; j < n; ++j) {
            if (s.at(j) == u'{') {
                ++depth;
            } else if (s.at(j) == u'}') {
                if (--depth == 0) {
                    close = j;
                    break;
                }
            }
        }
        if (close < 0) {
            out.append(QStringView(s).mid(i));
            break;
        }
        out.append(rewriteTextContent(s.mid(innerStart, close - innerStart)));
        i = close + 1;
    }
    return out;
}

// Mathematics inside a text command is lifted out. "a \(x\) b" becomes "\text{a }x\text{ b}". An
// unclosed "\(" stays inside a text run with everything after it.
QString ContentSegmenter::rewriteTextContent(const QString& inner)
{
    if (!inner.contains(QStringLiteral("\\(")))
        return QStringLiteral("\\text{") + inner + u'}';
    QString out;
    auto emitText = [&](QStringView run) {
        if (!run.isEmpty())
            out += QStringLiteral("\\text{") + run.toString() + u'}';
    };
    qsizetype pos = 0;
    while (pos < inner.size()) {
        const qsizetype open = inner.indexOf(QStringLiteral("\\("), pos);
        if (open < 0) {
            emitText(QStringView(inner).mid(pos));
            break;
        }
        const qsizetype close = inner.indexOf(QStringLiteral("\\)"), open + 2);
        if (close < 0) {
            emitText(QStringView(inner).mid(pos, open - pos));
            emitText(QStringView(inner).mid(open));
            break;
        }
        emitText(QStringView(inner).mid(pos, open - pos));
        out += QStringView(inner).mid(open + 2, close - open - 2);
        pos = close + 2;
    }
    return out;
}

}  // namespace quorvel
