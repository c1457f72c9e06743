/*
 * Turns a Markdown text into the rows a view draws: each code block as its own row, and each text
 * piece with content as a row by its piece number, or one whole-text row when there is no code
 * block or too many. Every setter that changes a value calls update(), which strips citations when
 * asked, computes the rows with rowsOf() and syncs the model to them, matching rows by their piece
 * number. paragraphTrailingSpace() measures the room below a one-line paragraph's text once for
 * each font size.
 */
#include "markdown/MarkdownPieces.h"

#include "content/CitationLinks.h"
#include "markdown/MarkdownDocumentBuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace quorvel {

MarkdownPieces::MarkdownPieces(QObject* parent) : SyncedListModel<MarkdownPieceRow>(parent)
{
    // rowsOf never returns an empty list, so the model has at least one row from construction on.
    update();
}

void MarkdownPieces::setMarkdown(const QString& markdown)
{
    if (m_markdown == markdown)
        return;
    m_markdown = markdown;
    emit markdownChanged();
    update();
}

void MarkdownPieces::setRewritesCitations(bool rewrite)
{
    if (m_rewritesCitations == rewrite)
        return;
    m_rewritesCitations = rewrite;
    // This property shares markdownChanged, as its declaration states.
    emit markdownChanged();
    update();
}

void MarkdownPieces::setFontPixelSize(int size)
{
    // For example, 0 becomes 1 and 1000 becomes 512, so the style never gets a size below one
    // pixel and the cache holds at most 512 sizes.
    size = std::clamp(size, 1, 512);
    if (m_fontPixelSize == size)
        return;
    m_fontPixelSize = size;
    emit fontPixelSizeChanged();
    update();
}

QList<MarkdownPieceRow> MarkdownPieces::rowsOf(const QString& source, int fontPixelSize)
{
    // Piece -1 tells the view to draw the entire text as one document.
    const QList<MarkdownPieceRow> whole{MarkdownPieceRow{}};
    // This skips the parse when the text surely holds no code.
    if (!MarkdownDocumentBuilder::mayHaveCode(source))
        return whole;
    MarkdownStyle style;
    style.fontPixelSize = fontPixelSize;
    const QList<MarkdownDocumentBuilder::Piece> pieces = MarkdownDocumentBuilder::outline(source, style);
    // Each text piece is built from a parse of the whole text: past a
    // hundred code blocks the text is drawn whole, its code framed inside.
    if (pieces.size() < 2 || pieces.size() > 2 * kMaxCodeBlocks + 1)
        return whole;
    QList<MarkdownPieceRow> rows;
    // Empty text pieces are dropped, so the numbers can have gaps: a text that opens with a code
    // block gives text piece 0 without content, then rows 1 and 2.
    for (const MarkdownDocumentBuilder::Piece& piece : pieces) {
        if (piece.kind == MarkdownDocumentBuilder::Piece::Kind::code)
            rows.append({piece.number, true, piece.language, piece.code, piece.indent});
        else if (piece.hasContent)
            rows.append({piece.number, false, {}, {}, 0});
    }
    return rows;
}

void MarkdownPieces::update()
{
    // The count is taken first so that countChanged fires only when the number of rows differs.
    const qsizetype before = rowCount();
    const QString source = m_rewritesCitations ? CitationLinks::stripCitations(m_markdown) : m_markdown;
    syncTo(rowsOf(source, m_fontPixelSize), [](const MarkdownPieceRow& row) { return row.piece; });
    if (before != rowCount())
        emit countChanged();
}

qreal MarkdownPieces::paragraphTrailingSpace() const
{
    return paragraphTrailingSpace(m_fontPixelSize);
}

qreal MarkdownPieces::paragraphTrailingSpace(int fontPixelSize)
{
    // The cache is shared by all instances and never shrinks.
    static QHash<int, qreal> known;
    if (const auto it = known.constFind(fontPixelSize); it != known.cend())
        return *it;
    // Measured on a paragraph as the views build it: its last line is taller
    // than the line's text, and the difference lies below the text.
    QTextDocument document;
    // With no margin and a width far wider than "x", the document is one line, and its height
    // minus that line's bottom is the space below.
    document.setDocumentMargin(0);
    document.setTextWidth(1000);
    MarkdownStyle style;
    style.fontPixelSize = fontPixelSize;
    MarkdownDocumentBuilder::build(document, QStringLiteral("x"), style);
    // Laid out when its size is asked for.
    const qreal height = document.size().height();
    const QTextLine line = document.begin().layout()->lineAt(0);
    // A document without a laid-out line counts as leaving no space.
    const qreal space = line.isValid() ? height - (line.y() + line.height()) : 0;
    known.insert(fontPixelSize, space);
    return space;
}

QVariant MarkdownPieces::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MarkdownPieceRow& row = items().at(index.row());
    switch (role) {
    case PieceRole: return row.piece;
    case KindRole: return row.isCode ? QStringLiteral("code") : QStringLiteral("markdown");
    case LanguageRole: return row.language;
    case CodeRole: return row.code;
    case IndentRole: return row.indent;
    default: return {};
    }
}

QHash<int, QByteArray> MarkdownPieces::roleNames() const
{
    return {{PieceRole, "piece"},
            {KindRole, "pieceKind"},
            {LanguageRole, "language"},
            {CodeRole, "code"},
            {IndentRole, "indent"}};
}

}  // namespace quorvel
