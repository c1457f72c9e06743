#include "content/SegmentedContent.h"

#include "content/ContentSegmenter.h"
#include "content/MarkdownRenderCache.h"

namespace quorvel {

SegmentedContent::SegmentedContent(QObject* parent)
    : QAbstractListModel(parent), m_segmenter(&ContentSegmenter::parseContent), m_cache(&MarkdownRenderCache::shared())
{
}

void SegmentedContent::setContent(const QString& content)
{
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
    if (!m_complete)
        return;
    if (m_isStreaming) {
        // A growing text is never segmented; the view shows it whole.
        setSegments({}, false);
        m_segmentsKey.clear();
        return;
    }
    const QString key = MarkdownRenderCache::key(m_content);
    if (m_hasSegments && key == m_segmentsKey)
        return;
    m_segmentsKey = key;
    if (auto cached = m_cache->get(key)) {
        setSegments(std::move(*cached), true);
        return;
    }
    ContentSegments segments = m_segmenter(m_content);
    m_cache->set(segments, key);
    setSegments(std::move(segments), true);
}

void SegmentedContent::setSegments(ContentSegments segments, bool present)
{
    if (present == m_hasSegments && segments == m_segments)
        return;
    beginResetModel();
    m_segments = std::move(segments);
    endResetModel();
    if (m_hasSegments != present) {
        m_hasSegments = present;
        emit hasSegmentsChanged();
    }
}

int SegmentedContent::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant SegmentedContent::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContentSegment& s = m_segments.at(index.row());
    switch (role) {
    case IdRole: return s.id;
    case KindRole: return caseName(s.kind.kind);
    case TextRole: return s.kind.text;
    case IsDisplayRole: return s.kind.isDisplay;
    case TableRole: return s.kind.kind == SegmentKind::Kind::table ? tableToVariant(s.kind.table) : QVariant();
    default: return {};
    }
}

QHash<int, QByteArray> SegmentedContent::roleNames() const
{
    return {{IdRole, "segmentId"},
            {KindRole, "kind"},
            {TextRole, "text"},
            {IsDisplayRole, "isDisplay"},
            {TableRole, "table"}};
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
