#pragma once

#include "history/HistorySearchHit.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quorvel {

// What a person typed into the search field, as a full-text query that
// cannot fail: every word becomes a quoted prefix term, so quotes, stars,
// parentheses and operator words are only text. Words match the beginnings
// of words, whatever their case and accents (for Latin text), all words
// anywhere in a conversation.
class HistorySearchQuery {
public:
    explicit HistorySearchQuery(const QString& text);

    // Nothing to search for: no letters or digits were typed.
    bool isEmpty() const { return m_expression.isEmpty(); }
    // The FTS5 MATCH expression, e.g. "caf"* "ol"""*.
    const QString& expression() const { return m_expression; }
    // The words as compared (folded).
    const QStringList& terms() const { return m_terms; }

    // About kSnippetLength characters of text around its first matching word,
    // on one line, the matching words marked; the start of the text when no
    // word matches (a match in the title alone).
    HistorySearchHit snippet(QStringView text) const;
    // Where the first matching word of text starts, or -1.
    qsizetype firstMatch(QStringView text) const;
    // Whether every word typed matches a word of text.
    bool matchesAll(QStringView text) const;

    // A word without case and without the accents of Latin letters.
    static QString fold(QStringView word);

    static constexpr int kMaxWords = 16;
    static constexpr int kMaxWordLength = 64;
    static constexpr int kSnippetLength = 140;
    static constexpr int kSnippetLead = 40;

private:
    bool matchesWord(QStringView word, QString& scratch) const;

    QStringList m_terms;
    QString m_expression;
};

}  // namespace quorvel
