/*
 * Builds the plain text a message shows. ofMessage picks the view's case (text after inline
 * reasoning, a question's Markdown, an answer whole or chunk by chunk) and sends each piece to
 * ofMarkdown, which outlines whole Markdown, or ofText, which outlines the segmenter's rows from
 * the shared render cache. Both go through MarkdownDocumentBuilder::outline and join non-empty
 * pieces with line feeds. FormulaText gives outline each inline formula as its TeX source or as an
 * image object, as the Formulas choice says.
 */
#include "content/ShownText.h"

#include "content/ChunkListModel.h"
#include "content/CitationLinks.h"
#include "content/ContentSegmenter.h"
#include "content/MarkdownRenderCache.h"
#include "content/SegmentedContent.h"
#include "markdown/InlineObjectSource.h"
#include "markdown/MarkdownDocumentBuilder.h"
#include "message/MessageText.h"

namespace quorvel {

namespace {

// Inline formulas in the text: their source, or the object character.
class FormulaText final : public InlineObjectSource {
public:
    // Keeps a reference to the list, which must outlive it; in ofText it is the row's list, alive
    // for the whole call.
    FormulaText(const QStringList& formulas, ShownText::Formulas as) : m_formulas(formulas), m_as(as) {}
    int count() const override { return int(m_formulas.size()); }
    Object objectAt(int index, const QTextCharFormat&) override
    {
        if (m_as == ShownText::Formulas::source)
            return {std::nullopt, m_formulas.at(index)};
        // An empty image format and no text: the formula takes one object position in place of its
        // source.
        return {QTextImageFormat(), QString()};
    }

private:
    const QStringList& m_formulas;
    ShownText::Formulas m_as;
};

// Empty text adds nothing, not even a separator: "a", "" and "b" give "a\nb".
void append(QString& out, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!out.isEmpty())
        out += u'\n';
    out += text;
}

QString joined(const QList<MarkdownDocumentBuilder::Piece>& pieces)
{
    QString out;
    for (const MarkdownDocumentBuilder::Piece& piece : pieces)
        append(out, piece.text);
    return out;
}

// The same key and lookup as SegmentedContent::update, so a text segmented by either is not
// segmented again.
ContentSegments segmentsOf(const QString& text)
{
    // The views' own cache: a text shown is segmented once.
    MarkdownRenderCache& cache = MarkdownRenderCache::shared();
    const QString key = MarkdownRenderCache::key(text);
    if (auto cached = cache.get(key))
        return std::move(*cached);
    ContentSegments segments = ContentSegmenter::parseContent(text);
    cache.set(segments, key);
    return segments;
}

}  // namespace

QString ShownText::ofMarkdown(const QString& markdown, bool rewritesCitations)
{
    // Citations are stripped before outlining, so their labels stay and their links go.
    const QString source = rewritesCitations ? CitationLinks::stripCitations(markdown) : markdown;
    return joined(MarkdownDocumentBuilder::outline(source, MarkdownStyle()));
}

QString ShownText::ofText(const QString& text, Formulas formulas)
{
    QString out;
    for (const SegmentedContent::Row& row : SegmentedContent::rowsOf(segmentsOf(text))) {
        switch (row.kind) {
        case SegmentKind::Kind::markdown: {
            FormulaText objects(row.formulas, formulas);
            append(out, joined(MarkdownDocumentBuilder::outline(CitationLinks::stripCitations(row.text),
                                                                MarkdownStyle(), &objects)));
            break;
        }
        case SegmentKind::Kind::latex:
            // Inline formulas are inside Markdown rows, so a formula row here is a display
            // formula.
            append(out, formulas == Formulas::source ? row.text : QString(QChar::ObjectReplacementCharacter));
            break;
        case SegmentKind::Kind::table: {
            // Each cell is message text of its own.
            QList<QStringList> lines = {row.table.headers};
            lines += row.table.rows;
            for (const QStringList& line : lines) {
                QStringList cells;
                for (const QString& cell : line)
                    cells << ofText(cell, formulas).replace(u'\n', u' ');
                append(out, cells.join(u'\t'));
            }
            break;
        }
        }
    }
    return out;
}

QString ShownText::ofMessage(const Message& message, Formulas formulas)
{
    // The views' cases: a reasoning box over the answer; else an answer (or
    // question) opening with inline reasoning shows what follows it; else a
    // question is its Markdown as written, an answer its segmented text.
    const MessageText::ThinkSplit split = MessageText::splitThink(message.content);
    const bool isUser = message.role == QLatin1String("user");
    // Inline reasoning was found: its remainder is shown, unless an answer also has a reasoning
    // box, which falls through to the cases below.
    if (split.found && (isUser || !message.hasThoughts))
        return ofText(split.remainder, formulas);
    if (isUser)
        return ofMarkdown(message.content, false);
    if (message.chunks.isEmpty())
        return message.isStreaming ? ofMarkdown(message.content, true) : ofText(message.content, formulas);
    QString out;
    QString before;
    for (const ContentChunk& chunk : message.chunks) {
        QString text = chunk.content();
        if (chunk.type.kind == ContentChunkType::Kind::codeBlock)
            text = ChunkListModel::codeBlockText(before, text);
        // Set before the table skip, so a code block after a skipped table still gets the table's
        // raw content as what came before.
        before = chunk.content();
        // Tables wait behind a placeholder while the answer arrives, and a
        // block still being written is drawn whole.
        if (message.isStreaming && chunk.type.kind == ContentChunkType::Kind::table)
            continue;
        // Only a streaming answer's unfinished chunk is drawn whole; every other chunk is
        // segmented.
        const bool drawnWhole = message.isStreaming && !chunk.isComplete;
        append(out, drawnWhole ? ofMarkdown(text, true) : ofText(text, formulas));
    }
    return out;
}

QString ShownText::ofMessage(const QString& role, const QString& content, bool hasThoughts)
{
    // The QML entry: no chunks and not streaming, so only the whole-text cases apply; formulas as
    // source, trimmed.
    return ofMessage(Message{role, content, hasThoughts, {}, false}, Formulas::source).trimmed();
}

}  // namespace quorvel
