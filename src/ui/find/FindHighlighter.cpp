#include "find/FindHighlighter.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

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
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QList<QTextLayout::FormatRange> ranges;
        forEachMatch(block.text(), query, [&](qsizetype at) {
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
        marked = marked || !ranges.isEmpty();
    }
    m_marked = marked || !m_positions.isEmpty();
    return int(m_positions.size());
}

int FindHighlighter::position(int index) const
{
    return index >= 0 && index < m_positions.size() ? m_positions[index] : -1;
}

}  // namespace quorvel
