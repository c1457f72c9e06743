// fuzz-links: quorvel_content
// The content segmenter on arbitrary message texts. Its segments must tile
// the text in order: Markdown segments are the text between the others, a
// formula segment starts with its opening delimiter, a table segment is a
// table the table scan finds there; identifiers are distinct, and long
// Markdown is split only at blank lines, the pieces joining back to it.
#include "content/ContentSegmenter.h"
#include "content/TextMeasure.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

using Kind = SegmentKind::Kind;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The id's position field: "md_12_…", "latex_12_…", "table_12".
qsizetype positionIn(const QString& id)
{
    bool ok = false;
    const qsizetype position = id.section(u'_', 1, 1).toLongLong(&ok);
    check(ok);
    return position;
}

void checkTable(const ParsedTable& table)
{
    check(table.columnCount() > 0 && table.alignments.size() == table.columnCount());
    for (const QStringList& row : table.rows)
        check(row.size() == table.columnCount());
}

void checkSplit(const ContentSegments& parts, const QString& text, const QString& baseId)
{
    QStringList texts;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        check(parts[k].id == baseId + QStringLiteral("_split_") + QString::number(k));
        check(parts[k].kind.kind == Kind::markdown);
        texts << parts[k].kind.text;
    }
    check(texts.join(QStringLiteral("\n\n")) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte says how often the rest is repeated, so that texts long
    // enough to be split are reached too.
    const int repeats = 1 + (data[0] & 3);
    const QString content =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).repeated(repeats);

    const ContentSegments segments = ContentSegmenter::parseContent(content);
    check(!segments.isEmpty());
    QSet<QString> ids;
    for (const ContentSegment& s : segments)
        ids.insert(s.id);
    check(ids.size() == segments.size());

    const QList<ContentSegmenter::TableMatch> tables = ContentSegmenter::findMarkdownTables(content);
    qsizetype cursor = 0;
    for (qsizetype i = 0; i < segments.size();) {
        const ContentSegment& s = segments[i];
        // Pieces of one long Markdown segment share its identifier.
        const qsizetype split = s.id.indexOf(QStringLiteral("_split_"));
        if (split >= 0) {
            const QString base = s.id.left(split);
            qsizetype end = i;
            QStringList texts;
            while (end < segments.size() && segments[end].id.startsWith(base + QStringLiteral("_split_")))
                texts << segments[end++].kind.text;
            const QString text = texts.join(QStringLiteral("\n\n"));
            check(TextMeasure::exceedsCharacters(text, ContentSegmenter::kMaxMarkdownSegmentCharacters));
            check(ContentSegmenter::splitMarkdownSegment(text, base) == segments.mid(i, end - i));
            if (base.startsWith(QStringLiteral("md_full_")))
                check(text == content && segments.size() == end - i);
            else if (base.startsWith(QStringLiteral("md_end_")))
                check(cursor + text.size() == content.size() && end == segments.size());
            else
                check(positionIn(base) == cursor + text.size());
            check(QStringView(content).mid(cursor, text.size()) == text);
            cursor += text.size();
            i = end;
            continue;
        }
        switch (s.kind.kind) {
        case Kind::markdown:
            check(!TextMeasure::exceedsCharacters(s.kind.text, ContentSegmenter::kMaxMarkdownSegmentCharacters));
            check(QStringView(content).mid(cursor, s.kind.text.size()) == s.kind.text);
            if (s.id.startsWith(QStringLiteral("md_full_")))
                check(s.kind.text == content && segments.size() == 1);
            else if (s.id.startsWith(QStringLiteral("md_end_")))
                check(cursor + s.kind.text.size() == content.size() && i == segments.size() - 1);
            else
                check(positionIn(s.id) == cursor + s.kind.text.size());
            cursor += s.kind.text.size();
            break;
        case Kind::latex: {
            check(positionIn(s.id) == cursor);
            const QStringView open = QStringView(content).mid(cursor, 2);
            check(open == (s.kind.isDisplay ? u"\\[" : u"\\("));
            // The match runs to the first closing delimiter after one character.
            const qsizetype close =
                content.indexOf(s.kind.isDisplay ? QStringLiteral("\\]") : QStringLiteral("\\)"), cursor + 3);
            check(close >= 0);
            check(s.kind.text == ContentSegmenter::sanitizeLatex(content.mid(cursor + 2, close - cursor - 2)));
            cursor = close + 2;
            break;
        }
        case Kind::table: {
            check(s.id == QStringLiteral("table_") + QString::number(cursor));
            const auto match =
                std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t.range.location == cursor; });
            check(match != tables.end() && match->table == s.kind.table);
            checkTable(s.kind.table);
            cursor = match->range.end();
            break;
        }
        }
        ++i;
    }
    check(cursor == content.size());

    // A long text split directly: the pieces join back to it.
    checkSplit(ContentSegmenter::splitMarkdownSegment(content, QStringLiteral("b")), content, QStringLiteral("b"));
    return 0;
}
