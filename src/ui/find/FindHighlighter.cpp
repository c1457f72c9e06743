#include "find/FindHighlighter.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextLayout>

#include <limits>

namespace quorvel {

qsizetype FindHighlighter::count(QStringView text, QStringView query)
{
    qsizetype n = 0;
    forEachMatch(text, query, [&n](qsizetype) { ++n; });
    return n;
}

namespace {

bool sameFormats(const QList<QTextLayout::FormatRange>& a, const QList<QTextLayout::FormatRange>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].format != b[i].format)
            return false;
    return true;
}

}  // namespace

namespace {

// A text view draws a block that has marks of ours with those marks alone:
// the backgrounds its own text carries (inline code) are given again first,
// under the marks.
QList<QTextLayout::FormatRange> ownBackgrounds(const QTextBlock& block)
{
    QList<QTextLayout::FormatRange> ranges;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QBrush background = fragment.charFormat().background();
        if (background.style() == Qt::NoBrush)
            continue;
        QTextCharFormat format;
        format.setBackground(background);
        ranges.append({fragment.position() - block.position(), fragment.length(), format});
    }
    return ranges;
}

}  // namespace

int FindHighlighter::apply(QTextDocument& document, const QString& query, int current, bool isDarkMode)
{
    m_positions.clear();
    if (query.isEmpty() && !m_marked)
        return 0;
    QTextCharFormat match;
    match.setBackground(isDarkMode ? QColor(0x7A, 0x62, 0x00) : QColor(0xFF, 0xE5, 0x7F));
    QTextCharFormat strong;
    strong.setBackground(QColor(0xFF, 0x9F, 0x0A));
    strong.setForeground(QColor(Qt::black));
    bool marked = false;
    int changedFrom = std::numeric_limits<int>::max();
    int changedTo = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QList<QTextLayout::FormatRange> ranges;
        forEachMatch(block.text(), query, [&](qsizetype at) {
            if (ranges.isEmpty())
                ranges = ownBackgrounds(block);
            const bool isCurrent = m_positions.size() == current;
            m_positions.append(block.position() + int(at));
            ranges.append({int(at), int(query.size()), isCurrent ? strong : match});
        });
        QTextLayout* layout = block.layout();
        if (!layout || sameFormats(layout->formats(), ranges))
            continue;
        layout->setFormats(ranges);
        // The layout is redrawn (the marks change no sizes).
        document.markContentsDirty(block.position(), block.length());
        changedFrom = std::min(changedFrom, block.position());
        changedTo = std::max(changedTo, block.position() + block.length() - 1);
        marked = marked || !ranges.isEmpty();
    }
    if (changedTo >= 0) {
        // A text view redraws only the blocks whose contents it hears have
        // changed; merging an empty format is such a change without one.
        QTextCursor touch(&document);
        touch.setPosition(changedFrom);
        touch.setPosition(changedTo, QTextCursor::KeepAnchor);
        touch.mergeCharFormat(QTextCharFormat());
    }
    m_marked = marked || !m_positions.isEmpty();
    return int(m_positions.size());
}

int FindHighlighter::position(int index) const
{
    return index >= 0 && index < m_positions.size() ? m_positions[index] : -1;
}

}  // namespace quorvel
