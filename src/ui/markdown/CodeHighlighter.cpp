/*
 * Splits code into coloured spans in one left-to-right scan, using a rule set picked by the
 * fence's language name: keyword and type word lists plus which comment and string forms count.
 * Names missing from the table fall back to a broad C-like set that mixes the words of many
 * languages. The scan never moves backwards and emits at most one span per step, so spans come out
 * ordered and disjoint; color maps each token kind to a fixed light or dark colour.
 */
#include "markdown/CodeHighlighter.h"

#include <QHash>
#include <QSet>

namespace quorvel {

namespace {

// One rule set per language: words are matched whole against the two sets, keywords first, and the
// flags switch on comment and string forms.
struct Language {
    QSet<QString> keywords;
    QSet<QString> types;
    bool hashComments = false;   // # to end of line
    bool slashComments = false;  // // and /* */
    bool dashComments = false;   // -- to end of line
    bool backtickStrings = false;
    // When set, each word is lowered before lookup, so its lists must be written in lower case; in
    // the table only SQL sets it.
    bool caseInsensitive = false;
};

// Splits a space-separated list; repeated spaces give no empty words, and a word listed twice is
// stored once.
QSet<QString> words(const char* list)
{
    QSet<QString> set;
    for (const QString& w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts))
        set.insert(w);
    return set;
}

const Language& cLike()
{
    // Built once, on first call, as a function-local static, so every unknown language shares one
    // instance.
    static const Language l{
        words("if else for while do switch case default break continue return goto sizeof typedef struct union enum "
              "class public private protected virtual override final static const constexpr consteval inline "
              "extern volatile mutable namespace using template typename new delete this throw try catch operator "
              "friend explicit noexcept nullptr true false auto register import package interface extends implements "
              "instanceof super synchronized abstract native transient strictfp yield assert var let fn fun val "
              "func go defer chan select range map type impl trait pub mod use crate self Self match loop move ref "
              "where async await dyn unsafe in is as out init deinit guard protocol extension struct lazy weak "
              "def function null undefined NULL nil"),
        words("void int char short long float double bool signed unsigned size_t string String int8_t int16_t "
              "int32_t int64_t uint8_t uint16_t uint32_t uint64_t i8 i16 i32 i64 u8 u16 u32 u64 f32 f64 usize isize "
              "str Vec Option Result boolean byte Int Double Float Bool Character Array Dictionary Any Object "
              "Integer QString std vector"),
        false,
        true,
        false,
        false,
        false};
    return l;
}

const Language& languageFor(const QString& name)
{
    // Filled once by an immediately invoked lambda; several names store copies of the same rule
    // set, so aliases like py and python behave alike.
    static const QHash<QString, Language> table = [] {
        QHash<QString, Language> t;
        Language python{words("and as assert async await break class continue def del elif else except finally for "
                              "from global if import in is lambda nonlocal not or pass raise return try while with "
                              "yield True False None self match case"),
                        words("int float str bool list dict set tuple bytes object type"),
                        true,
                        false,
                        false,
                        false,
                        false};
        t.insert("python", python);
        t.insert("py", python);
        Language js{words("break case catch class const continue debugger default delete do else export extends "
                          "finally for function if import in instanceof let new return super switch this throw try "
                          "typeof var void while with yield async await of true false null undefined static get set "
                          "interface type enum implements private public protected readonly as from declare namespace"),
                    words("string number boolean any unknown never object Array Promise Map Set Record"),
                    false,
                    true,
                    false,
                    true,
                    false};
        for (const char* n : {"javascript", "js", "typescript", "ts", "jsx", "tsx", "json"})
            t.insert(n, js);
        Language shell{words("if then else elif fi for while until do done case esac in function return local "
                             "export readonly declare unset shift exit break continue source alias echo printf cd "
                             "set true false"),
                       {},
                       true,
                       false,
                       false,
                       true,
                       false};
        // All of these take the shell rules: hash comments and backtick strings that may span
        // lines.
        for (const char* n : {"bash", "sh", "shell", "zsh", "console", "yaml", "yml", "toml", "ruby", "rb", "r", "perl",
                              "dockerfile", "makefile", "cmake", "powershell", "ps1"})
            t.insert(n, shell);
        Language sql{words("select from where insert into values update set delete create table drop alter add "
                           "index view join inner left right outer full on as and or not null is in between like "
                           "group by order having limit offset union all distinct case when then else end primary "
                           "key foreign references default exists with returning asc desc count sum avg min max"),
                     words("int integer bigint smallint varchar char text date timestamp boolean numeric decimal "
                           "float real serial"),
                     false,
                     false,
                     true,
                     false,
                     true};
        t.insert("sql", sql);
        Language lua{words("and break do else elseif end false for function goto if in local nil not or repeat "
                           "return then true until while"),
                     {},
                     false,
                     false,
                     true,
                     false,
                     false};
        t.insert("lua", lua);
        // Haskell reuses the Lua rules, so -- starts a comment there and only Lua's words are
        // coloured.
        t.insert("haskell", lua);
        return t;
    }();
    // The name is lowered first, so Python and PYTHON both find the python entry.
    const auto it = table.constFind(name.toLower());
    return it == table.constEnd() ? cLike() : *it;
}

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$' || c == u'@';
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

}  // namespace

QList<CodeHighlighter::Span> CodeHighlighter::highlight(const QString& code, const QString& language)
{
    // Only the first word of the fence info counts: for " Python title=x " trimming and section
    // give Python, which the lookup lowers.
    const Language& lang = languageFor(language.trimmed().section(u' ', 0, 0));
    QList<Span> spans;
    const qsizetype n = code.size();
    qsizetype i = 0;
    // Index of the next newline, or n if there is none, so line comments stop before the newline.
    auto toLineEnd = [&](qsizetype from) {
        const qsizetype nl = code.indexOf(u'\n', from);
        return nl < 0 ? n : nl;
    };
    while (i < n) {
        const QChar c = code.at(i);
        const QChar next = i + 1 < n ? code.at(i + 1) : QChar();
        if ((lang.hashComments && c == u'#') || (lang.slashComments && c == u'/' && next == u'/') ||
            (lang.dashComments && c == u'-' && next == u'-')) {
            const qsizetype end = toLineEnd(i);
            spans.append({i, end - i, Token::comment});
            i = end;
        } else if (lang.slashComments && c == u'/' && next == u'*') {
            const qsizetype close = code.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = close < 0 ? n : close + 2;
            spans.append({i, end - i, Token::comment});
            i = end;
        } else if (c == u'"' || c == u'\'' || (lang.backtickStrings && c == u'`')) {
            // Strings end at their quote or, unterminated, at the line's end; escapes skip a character.
            qsizetype j = i + 1;
            // Backtick strings may cross newlines, other quotes stop at one; a backslash skips the
            // next character, so an escaped quote does not close the string.
            while (j < n && code.at(j) != c && (c == u'`' || code.at(j) != u'\n')) {
                if (code.at(j) == u'\\')
                    ++j;
                ++j;
            }
            // Takes in the closing quote when found; for the three characters quote, a, backslash
            // at the code's end, j reaches 4 and the min ends the span at 3.
            const qsizetype end = std::min(n, j < n && code.at(j) == c ? j + 1 : j);
            spans.append({i, end - i, Token::string});
            i = end;
        } else if (c.isDigit() && (i == 0 || !isIdentifierPart(code.at(i - 1)))) {
            qsizetype j = i + 1;
            while (j < n && (code.at(j).isLetterOrNumber() || code.at(j) == u'.' || code.at(j) == u'_'))
                ++j;
            spans.append({i, j - i, Token::number});
            i = j;
        } else if (isIdentifierStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isIdentifierPart(code.at(j)))
                ++j;
            // Words are consumed whole even when uncoloured, so a keyword inside a longer name
            // such as iffy gets no colour.
            QString word = code.mid(i, j - i);
            if (lang.caseInsensitive)
                word = word.toLower();
            if (lang.keywords.contains(word))
                spans.append({i, j - i, Token::keyword});
            else if (lang.types.contains(word))
                spans.append({i, j - i, Token::type});
            i = j;
        } else {
            // Any other character, spaces and operators included, is passed over with no span.
            ++i;
        }
    }
    return spans;
}

QColor CodeHighlighter::color(Token token, bool isDarkMode)
{
    // The final return only covers values outside the enum.
    switch (token) {
    case Token::keyword: return isDarkMode ? QColor(0xFF, 0x7A, 0xB2) : QColor(0xAD, 0x3D, 0xA4);
    case Token::string: return isDarkMode ? QColor(0xFF, 0x81, 0x70) : QColor(0xC4, 0x1A, 0x16);
    case Token::comment: return isDarkMode ? QColor(0x7F, 0x8C, 0x98) : QColor(0x5D, 0x6C, 0x79);
    case Token::number: return isDarkMode ? QColor(0xD9, 0xC9, 0x7C) : QColor(0x27, 0x2A, 0xD8);
    case Token::type: return isDarkMode ? QColor(0x6B, 0xDF, 0xFF) : QColor(0x0B, 0x4F, 0x79);
    }
    return {};
}

}  // namespace quorvel
