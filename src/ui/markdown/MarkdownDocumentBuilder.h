#pragma once

#include "markdown/MarkdownStyle.h"

#include <QString>

class QTextDocument;

namespace quorvel {

// Writes Markdown (GitHub dialect without raw HTML or math spans: the content
// segmenter owns mathematics) into a QTextDocument through QTextCursor, with
// our own document style and code colouring.
class MarkdownDocumentBuilder {
public:
    // Replaces the document's content.
    static void build(QTextDocument& document, const QString& markdown, const MarkdownStyle& style);
};

}  // namespace quorvel
