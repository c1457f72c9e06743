/*
 * Turns one message text into list rows for QML. setContent, setIsStreaming and componentComplete
 * each call update, which does nothing before completion, empties the model while the text
 * streams, and otherwise takes the segments for the content's key from the cache or runs the
 * segmenter and caches them. setSegments resets the model only when presence or segments differ,
 * rebuilds the rows with rowsOf, and recomputes hasSegments and isPlainMarkdown. data answers from
 * the rows, not from the segments.
 */
#include "content/SegmentedContent.h"

#include "content/ContentSegmenter.h"
#include "content/MarkdownRenderCache.h"
#include "markdown/InlineObjectSource.h"

namespace quorvel {

// The segmenter defaults to ContentSegmenter::parseContent and the cache to the shared one;
// setSegmenter and setCache replace them.
SegmentedContent::SegmentedContent(QObject* parent)
    : QAbstractListModel(parent), m_segmenter(&ContentSegmenter::parseContent), m_cache(&MarkdownRenderCache::shared())
{
}

void SegmentedContent::setContent(const QString& content)
{
    // Equal text returns before the signal, so a binding that re-sends the same content costs no
    // cache lookup.
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged();
    update();
}

void SegmentedContent::setIsStreaming(bool streaming)
{
    if (m_isStreaming == streaming)
        return;
    m_isStreaming = streaming;
    emit isStreamingChanged();
    update();
}

void SegmentedContent::componentComplete()
{
    m_complete = true;
    update();
}

void SegmentedContent::update()
{
    // Until componentComplete, content and isStreaming may arrive in any order from QML; waiting
    // means they are segmented once, with both known.
    if (!m_complete)
        return;
    if (m_isStreaming) {
        // A growing text is never segmented; the view shows it whole.
        setSegments({}, false);
        // With the key cleared and hasSegments now false, the first update after streaming ends
        // always looks the text up again.
        m_segmentsKey.clear();
        return;
    }
    const QString key = MarkdownRenderCache::key(m_content);
    // Only a call with segments already present for the same key returns here; an empty model
    // always looks the key up.
    if (m_hasSegments && key == m_segmentsKey)
        return;
    m_segmentsKey = key;
    if (auto cached = m_cache->get(key)) {
        setSegments(std::move(*cached), true);
        return;
    }
    ContentSegments segments = m_segmenter(m_content);
    // Stored before setSegments, which takes the segments by move.
    m_cache->set(segments, key);
    setSegments(std::move(segments), true);
}

void SegmentedContent::setSegments(ContentSegments segments, bool present)
{
    // Same presence and equal segments: no model reset, so QML delegates are kept.
    if (present == m_hasSegments && segments == m_segments)
        return;
    beginResetModel();
    m_segments = std::move(segments);
    m_rows = rowsOf(m_segments);
    endResetModel();
    // Plain only when rowsOf made exactly one Markdown row with no formulas whose text is the
    // content itself; a placeholder character turned into U+FFFD makes the texts differ.
    const bool plain = present && m_rows.size() == 1 && m_rows.constFirst().kind == SegmentKind::Kind::markdown &&
                       m_rows.constFirst().formulas.isEmpty() && m_rows.constFirst().text == m_content;
    const bool plainChanged = plain != m_isPlainMarkdown;
    m_isPlainMarkdown = plain;
    if (m_hasSegments != present) {
        m_hasSegments = present;
        emit hasSegmentsChanged();
    }
    if (plainChanged)
        emit isPlainMarkdownChanged();
}

int SegmentedContent::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SegmentedContent::data(const QModelIndex& index, int role) const
{
    // Rejects indexes from another model or out of range, so the row lookup below stays within
    // m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case KindRole: return caseName(r.kind);
    case TextRole: return r.text;
    case IsDisplayRole: return r.isDisplay;
    // Only table rows carry a table; other rows give an invalid QVariant.
    case TableRole: return r.kind == SegmentKind::Kind::table ? tableToVariant(r.table) : QVariant();
    case FormulasRole: return r.formulas;
    default: return {};
    }
}

// Merges flowing segments into Markdown runs. Example: Markdown "a", inline formula "x", Markdown
// "b", display formula "y" give two rows: "a", placeholder 0 and "b" with formulas ["x"], then a
// row for "y".
QList<SegmentedContent::Row> SegmentedContent::rowsOf(const ContentSegments& segments)
{
    QList<Row> rows;
    const auto flowing = [](const ContentSegment& s) {
        return s.kind.kind == SegmentKind::Kind::markdown ||
               (s.kind.kind == SegmentKind::Kind::latex && !s.kind.isDisplay);
    };
    for (const ContentSegment& s : segments) {
        if (!flowing(s)) {
            rows.append(Row{s.id, s.kind.kind, s.kind.text, s.kind.isDisplay, s.kind.table, {}});
            continue;
        }
        // A new run starts after a non-Markdown row or once the run holds kCapacity formulas.
        if (rows.isEmpty() || rows.last().kind != SegmentKind::Kind::markdown ||
            rows.last().formulas.size() >= InlineObjectSource::kCapacity)
            rows.append(Row{s.id, SegmentKind::Kind::markdown, QString(), false, {}, {}});
        Row& run = rows.last();
        if (s.kind.kind == SegmentKind::Kind::latex) {
            // The placeholder's index is the formula's position in the run's list, read back
            // through FormulaText or the view.
            run.text += InlineObjectSource::placeholder(int(run.formulas.size()));
            run.formulas.append(s.kind.text);
            continue;
        }
        // Text that happens to hold placeholder characters keeps them out of
        // the way of real formulas.
        QString text = s.kind.text;
        // Such characters become U+FFFD.
        for (QChar& c : text)
            if (InlineObjectSource::indexOf(c) >= 0)
                c = QChar::ReplacementCharacter;
        run.text += text;
    }
    return rows;
}

QHash<int, QByteArray> SegmentedContent::roleNames() const
{
    return {{IdRole, "segmentId"},        {KindRole, "kind"},   {TextRole, "text"},
            {IsDisplayRole, "isDisplay"}, {TableRole, "table"}, {FormulasRole, "formulas"}};
}

QVariantMap SegmentedContent::tableToVariant(const ParsedTable& table)
{
    QVariantList alignments;
    for (TableAlignment a : table.alignments)
        alignments.append(caseName(a));
    QVariantList rows;
    for (const QStringList& row : table.rows)
        rows.append(QVariant(row));
    return {{"headers", QVariant(table.headers)}, {"alignments", alignments}, {"rows", rows}};
}

}  // namespace quorvel
