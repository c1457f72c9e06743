#pragma once

#include "markdown/InlineObjectSource.h"
#include "markdown/MarkdownStyle.h"

#include <QString>

class QTextDocument;

namespace quorvel {

// Writes Markdown (GitHub dialect without raw HTML or math spans: the content
// segmenter owns mathematics) into a QTextDocument through QTextCursor, with
// our own document style and code colouring.
class MarkdownDocumentBuilder {
public:
    // Splits Markdown into parts that are built as separate documents would
    // be, one below the other with the gap a paragraph leaves (the blocks of
    // a long answer drawn as one group look as they did drawn apart).
    static constexpr QChar kPartSeparator = QChar(0x1E);

    // Replaces the document's content. Placeholder characters of `objects`
    // in the text become what it gives for them.
    static void build(QTextDocument& document, const QString& markdown, const MarkdownStyle& style,
                      InlineObjectSource* objects = nullptr);
};

}  // namespace quorvel
