#pragma once

#include <QList>
#include <QString>
#include <QStringView>

class QTextDocument;

namespace quorvel {

// Marks the matches of a find query in a shown document: every match on a
// tinted background, the current one in a stronger colour. The marks are
// formats of the blocks' layouts, not of the text, so the document, its
// size and its selection stay as they are, and clearing them restores it.
//
// Matching is the same everywhere text is searched (the conversation's own
// count and each view's marks): case-insensitive, not overlapping, never
// across a line or block.
class FindHighlighter {
public:
    // Calls found(at) for each match of query in text, in order.
    template <typename Found> static void forEachMatch(QStringView text, QStringView query, Found found)
    {
        if (query.isEmpty())
            return;
        for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive))
            found(at);
    }
    static qsizetype count(QStringView text, QStringView query);

    // Marks the matches of query (none when empty) in document; match number
    // `current` (from 0, in document order) stands out. Returns how many.
    int apply(QTextDocument& document, const QString& query, int current, bool isDarkMode);
    // The document position where match `index` starts, or -1.
    int position(int index) const;
    int count() const { return int(m_positions.size()); }

private:
    QList<int> m_positions;
    bool m_marked = false;
};

}  // namespace quorvel
