/*
 * Keeps a QML TextEdit's document in step with Markdown text, choosing between a full build and
 * appending only what is new. A streaming build without formulas records a trace of what it met;
 * when the next markdown is the old source plus more, extend asks the builder to append against
 * that trace. Any other input change drops the trace and rebuilds whole, formulas typeset later
 * trigger one deferred rebuild, and find marks are applied again after every build or append.
 */
#include "markdown/MarkdownDocument.h"

#include "content/CitationLinks.h"
#include "markdown/InlineFormulas.h"
#include "markdown/MarkdownDocumentBuilder.h"

#include <QQuickTextDocument>
#include <QTextDocument>
#include <QTimer>

namespace quorvel {

MarkdownDocument::MarkdownDocument(QObject* parent) : QObject(parent) {}

void MarkdownDocument::setTextDocument(QQuickTextDocument* document)
{
    if (m_textDocument == document)
        return;
    m_textDocument = document;
    emit textDocumentChanged();
    rebuild();
}

void MarkdownDocument::setMarkdown(const QString& markdown)
{
    if (m_markdown == markdown)
        return;
    m_markdown = markdown;
    emit markdownChanged();
    // Growing text is tried as an append first; the document is rebuilt only when extend declines.
    if (!extend())
        rebuild();
}

void MarkdownDocument::setFormulas(const QStringList& formulas)
{
    if (m_formulas == formulas)
        return;
    m_formulas = formulas;
    emit formulasChanged();
    rebuild();
}

void MarkdownDocument::scheduleRebuild()
{
    // Several formulas finishing within one pass of the event loop collapse into one rebuild.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // A zero-delay timer with this as context runs after the current build and is dropped if the
    // object is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_rebuildScheduled = false;
        rebuild();
    });
}

void MarkdownDocument::setIsDarkMode(bool dark)
{
    if (m_isDarkMode == dark)
        return;
    m_isDarkMode = dark;
    emit isDarkModeChanged();
    rebuild();
}

void MarkdownDocument::setIsStreaming(bool streaming)
{
    if (m_isStreaming == streaming)
        return;
    m_isStreaming = streaming;
    emit isStreamingChanged();
    // A text that stops streaming as it was last built, without formulas or
    // code (whose colours alone tell the two apart), is already drawn as its
    // final build would draw it: a paragraph that completes is not built
    // again. Later changes build it whole.
    if (!m_isStreaming && m_hasTrace && m_formulas.isEmpty() && m_builtSource == source() &&
        !MarkdownDocumentBuilder::mayHaveCode(m_builtSource)) {
        m_hasTrace = false;
        m_trace.clear();
        return;
    }
    rebuild();
}

void MarkdownDocument::setRewritesCitations(bool rewrite)
{
    if (m_rewritesCitations == rewrite)
        return;
    m_rewritesCitations = rewrite;
    emit rewritesCitationsChanged();
    rebuild();
}

void MarkdownDocument::setFontPixelSize(int size)
{
    size = std::clamp(size, 1, 512);
    if (m_fontPixelSize == size)
        return;
    m_fontPixelSize = size;
    emit fontPixelSizeChanged();
    rebuild();
}

void MarkdownDocument::setIsStrong(bool strong)
{
    if (m_isStrong == strong)
        return;
    m_isStrong = strong;
    emit isStrongChanged();
    rebuild();
}

void MarkdownDocument::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    rebuild();
}

void MarkdownDocument::setPiece(int piece)
{
    // Values below -1 become -1, so setting -5 after -1 changes nothing.
    piece = std::max(-1, piece);
    if (m_piece == piece)
        return;
    m_piece = piece;
    emit pieceChanged();
    rebuild();
}

void MarkdownDocument::setFindQuery(const QString& query)
{
    if (m_findQuery == query)
        return;
    m_findQuery = query;
    emit findQueryChanged();
    highlight();
}

void MarkdownDocument::setFindCurrent(int current)
{
    if (m_findCurrent == current)
        return;
    m_findCurrent = current;
    emit findCurrentChanged();
    highlight();
}

void MarkdownDocument::highlight()
{
    if (!m_active || !m_textDocument || !m_textDocument->textDocument())
        return;
    // The count is kept so findMatchCountChanged is emitted only when it differs.
    const int count = m_highlighter.apply(*m_textDocument->textDocument(), m_findQuery, m_findCurrent, m_isDarkMode);
    if (count != m_findMatchCount) {
        m_findMatchCount = count;
        emit findMatchCountChanged();
    }
}

QString MarkdownDocument::source() const
{
    // With rewriting on, citations are stripped before building, so the built source and the trace
    // refer to the stripped text.
    return m_rewritesCitations ? CitationLinks::stripCitations(m_markdown) : m_markdown;
}

bool MarkdownDocument::extend()
{
    // Appending needs a trace from a streaming build; after any untraced build, or while inactive,
    // the caller rebuilds.
    if (!m_hasTrace || !m_active || !m_textDocument || !m_textDocument->textDocument())
        return false;
    const QString text = source();
    // Only pure growth qualifies: if any built character changed, the text no longer starts with
    // the old source.
    if (!text.startsWith(m_builtSource))
        return false;
    // The new trace covers the whole new text and replaces the stored one only if the builder
    // reports a successful append.
    MarkdownDocumentBuilder::Trace trace = MarkdownDocumentBuilder::trace(text, m_piece);
    if (!MarkdownDocumentBuilder::extend(*m_textDocument->textDocument(), m_trace, trace))
        return false;
    m_trace = std::move(trace);
    m_builtSource = text;
    ++m_appendCount;
    highlight();
    emit appended();
    return true;
}

void MarkdownDocument::rebuild()
{
    // Bindings set the inputs one by one while the item is created; one build
    // on activation covers them all.
    m_hasTrace = false;
    // Cleared before the activity check, so a document that is inactive now never appends later
    // against a trace of older text.
    m_trace.clear();
    m_builtSource.clear();
    if (!m_active || !m_textDocument || !m_textDocument->textDocument())
        return;
    MarkdownStyle style;
    style.isDarkMode = m_isDarkMode;
    style.codeTheme = m_isStreaming ? CodeHighlighter::Theme::plain : CodeHighlighter::Theme::standard;
    style.fontPixelSize = m_fontPixelSize;
    style.isStrong = m_isStrong;
    const QString text = source();
    QTextDocument& document = *m_textDocument->textDocument();
    // With formulas the untraced build is used, since their images come through InlineFormulas,
    // which only build is given here.
    if (m_isStreaming && m_formulas.isEmpty()) {
        // A text still arriving mostly grows at its end: what this build met
        // tells the next change whether adding the new characters will do.
        m_trace = MarkdownDocumentBuilder::buildTraced(document, text, style, m_piece);
        m_builtSource = text;
        m_hasTrace = true;
    } else {
        // The source lives only for this build; typeset formulas finishing later call the captured
        // callback, which schedules a rebuild.
        InlineFormulas formulas(document, m_formulas, style.textColor(), this, [this] { scheduleRebuild(); });
        MarkdownDocumentBuilder::build(document, text, style, &formulas, m_piece);
    }
    ++m_buildCount;
    // The marks belonged to the blocks just replaced.
    highlight();
    emit built();
}

}  // namespace quorvel
