#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace quorvel {

// Keyword, string, comment and number colouring of code blocks. The plain
// theme colours nothing; it is what streaming text uses, so a half-written
// block is not recoloured on every refresh.
class CodeHighlighter {
public:
    enum class Theme { plain, standard };
    enum class Token { keyword, string, comment, number, type };

    struct Span {
        qsizetype start = 0;
        qsizetype length = 0;
        Token token = Token::keyword;
        bool operator==(const Span&) const = default;
    };

    // The coloured spans of `code`, in order and disjoint; the rest keeps the text colour.
    static QList<Span> highlight(const QString& code, const QString& language);
    static QColor color(Token token, bool isDarkMode);
};

}  // namespace quorvel
