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
    // Replaces the document's content. Placeholder characters of `objects`
    // in the text become what it gives for them.
    static void build(QTextDocument& document, const QString& markdown, const MarkdownStyle& style,
                      InlineObjectSource* objects = nullptr);
};

}  // namespace quorvel
