#pragma once

#include "markdown/InlineObjectSource.h"
#include "markdown/MarkdownStyle.h"

#include <QList>
#include <QString>

class QTextCursor;
class QTextDocument;

namespace quorvel {

// Writes Markdown (GitHub dialect without raw HTML or math spans: the content
// segmenter owns mathematics) into a QTextDocument through QTextCursor, with
// our own document style and code colouring.
//
// The message views draw each code block apart from the text around it (a
// header with its language and copy button, lines that scroll sideways), so
// a text with code blocks is cut into pieces: text, code block, text, ...
// numbered from 0, the text pieces even and the code blocks odd. A text piece
// is built as a document of its own that keeps its place in the text around
// it: inside a list it keeps the list's indentation and numbering.
class MarkdownDocumentBuilder {
public:
    // Splits Markdown into parts that are built as separate documents would
    // be, one below the other with the gap a paragraph leaves (the blocks of
    // a long answer drawn as one group look as they did drawn apart).
    static constexpr QChar kPartSeparator = QChar(0x1E);

    // Replaces the document's content. Placeholder characters of `objects`
    // in the text become what it gives for them. With `piece` -1 the whole
    // text is built, code blocks as framed text; otherwise only that text
    // piece (see outline).
    static void build(QTextDocument& document, const QString& markdown, const MarkdownStyle& style,
                      InlineObjectSource* objects = nullptr, int piece = -1);

    // What the parse of a text meets, in order, as a build of it (or of one
    // of its pieces) meets it: enough to tell whether a longer text only adds
    // characters to the last text the build wrote.
    struct TraceEvent {
        enum class Kind : quint8 { enterBlock, leaveBlock, enterSpan, leaveSpan, text, part };
        Kind kind = Kind::text;
        int type = 0;
        // A block's or span's details, or the text as written.
        QString detail;
        // Text: whether the build writes it where it goes (into the piece
        // built, outside code blocks and tables, at the document's end).
        bool appendable = false;
        bool operator==(const TraceEvent&) const = default;
    };
    using Trace = QList<TraceEvent>;
    // Builds as build() does and says what the build met.
    static Trace buildTraced(QTextDocument& document, const QString& markdown, const MarkdownStyle& style,
                             int piece = -1);
    static Trace trace(const QString& markdown, int piece = -1);
    // Brings a document built (or extended) from the text traced as `before`
    // to what a build of the text traced as `after` writes, when that only
    // adds characters at the end of the last text written: the same blocks
    // and spans, the last text longer. Returns false, leaving the document
    // as it was, when `after` changes more than that. Cheap against a build:
    // a document shown in a TextEdit lays out again only its last block.
    static bool extend(QTextDocument& document, const Trace& before, const Trace& after);

    struct Piece {
        enum class Kind { text, code };
        Kind kind = Kind::text;
        int number = 0;
        // A text piece: whether its document would show anything at all.
        bool hasContent = false;
        // The characters its document would hold (an object as the text
        // `objects` gives for it, or U+FFFC for a picture), its blocks, table
        // cells and code lines apart by line feeds and tabs.
        QString text;
        // A code block: its language (the fence's info string, or nothing),
        // its lines without fences, and how far in from the text's left edge
        // the text around it places it (lists and quotes), in pixels.
        QString language;
        QString code;
        qreal indent = 0;
        bool operator==(const Piece&) const = default;
    };
    // The pieces of a text, in order: every code block, and each text piece
    // (with or without content) before, between and after them.
    static QList<Piece> outline(const QString& markdown, const MarkdownStyle& style,
                                InlineObjectSource* objects = nullptr);
    // Whether a text may hold a code block: a fence, or a line indented by a
    // tab or four spaces. False means surely none, without parsing.
    static bool mayHaveCode(QStringView markdown);

    // Writes code lines at the cursor, coloured by the style's code theme,
    // each line a block 120% of the monospace line high.
    static void writeCode(QTextCursor& cursor, const QString& code, const QString& language,
                          const MarkdownStyle& style);
};

}  // namespace quorvel
