#include "markdown/MarkdownDocumentBuilder.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <md4c.h>

#include <vector>

namespace quorvel {

namespace {

QString decodeEntity(const QString& entity)
{
    static const QHash<QString, QString> named = {
        {"amp", "&"},         {"lt", "<"},         {"gt", ">"},          {"quot", "\""},       {"apos", "'"},
        {"nbsp", "\u00A0"},   {"copy", "\u00A9"},  {"reg", "\u00AE"},    {"trade", "\u2122"},  {"hellip", "\u2026"},
        {"mdash", "\u2014"},  {"ndash", "\u2013"}, {"laquo", "\u00AB"},  {"raquo", "\u00BB"},  {"deg", "\u00B0"},
        {"plusmn", "\u00B1"}, {"times", "\u00D7"}, {"divide", "\u00F7"}, {"middot", "\u00B7"}, {"bull", "\u2022"},
        {"euro", "\u20AC"},   {"pound", "\u00A3"}, {"yen", "\u00A5"},    {"cent", "\u00A2"},   {"sect", "\u00A7"},
        {"para", "\u00B6"},   {"larr", "\u2190"},  {"rarr", "\u2192"},   {"uarr", "\u2191"},   {"darr", "\u2193"},
        {"le", "\u2264"},     {"ge", "\u2265"},    {"ne", "\u2260"},     {"infin", "\u221E"},
    };
    if (entity.size() < 3 || !entity.startsWith(u'&') || !entity.endsWith(u';'))
        return entity;
    const QString body = entity.mid(1, entity.size() - 2);
    if (body.startsWith(u'#')) {
        bool ok = false;
        const uint code = body.size() > 1 && (body.at(1) == u'x' || body.at(1) == u'X') ? body.mid(2).toUInt(&ok, 16)
                                                                                        : body.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QStringLiteral("\uFFFD");
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    return named.value(body, entity);
}

QString attributeText(const MD_ATTRIBUTE& attr)
{
    QString out;
    for (unsigned i = 0; attr.substr_offsets && attr.substr_offsets[i] < attr.size; ++i) {
        const MD_OFFSET begin = attr.substr_offsets[i];
        const MD_OFFSET end = attr.substr_offsets[i + 1];
        const QString piece = QString::fromUtf8(attr.text + begin, qsizetype(end - begin));
        out += attr.substr_types[i] == MD_TEXT_ENTITY ? decodeEntity(piece) : piece;
    }
    return out;
}

// Writes one md4c parse either into a document (all of the text, or one of
// its text pieces) or, outlining, into the pieces' texts and code blocks.
// Both go through the same steps, so what an outline says a piece holds is
// what its document holds.
class Builder {
public:
    using Piece = MarkdownDocumentBuilder::Piece;

    // Into `doc`: everything when `only` is -1, else that text piece alone.
    Builder(QTextDocument& doc, const MarkdownStyle& style, InlineObjectSource* objects, int only)
        : m_doc(&doc), m_style(style), m_objects(objects), m_only(only), m_cursor(&doc)
    {
        init();
    }

    // Into an outline.
    Builder(QList<Piece>& outline, const MarkdownStyle& style, InlineObjectSource* objects)
        : m_style(style), m_objects(objects), m_outline(&outline)
    {
        m_outline->append(Piece{});
        init();
    }

    int enterBlock(MD_BLOCKTYPE type, void* detail)
    {
        switch (type) {
        case MD_BLOCK_DOC: break;
        case MD_BLOCK_QUOTE: ++m_quoteDepth; break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL: enterList(type, detail); break;
        case MD_BLOCK_LI: {
            if (m_itemPending)
                startParagraph();  // an item holding only a nested list still shows its marker
            if (!m_lists.empty())
                ++m_lists.back().items;
            // An item that starts in a piece not written here has its marker there.
            m_itemPending = writes();
            const auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            m_taskMark = li && li->is_task
                             ? (li->task_mark == ' ' ? QStringLiteral("\u2610 ") : QStringLiteral("\u2611 "))
                             : QString();
            break;
        }
        case MD_BLOCK_HR:
            if (writes())
                insertRule();
            break;
        case MD_BLOCK_H: enterHeading(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level); break;
        case MD_BLOCK_CODE: {
            const auto* code = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
            m_inCode = true;
            m_code.clear();
            m_codeLanguage = code && code->lang.size ? attributeText(code->lang) : QString();
            if (splitsCode()) {
                // An item opening with code shows its marker on a line of its own above it.
                if (m_itemPending)
                    startParagraph();
                m_itemPending = false;
                // The gap before the code block's view stands for a part's.
                m_partGap = 0;
                ++m_piece;
            }
            break;
        }
        case MD_BLOCK_HTML: break;
        case MD_BLOCK_P:
            if (!m_inTable)
                startParagraph();
            break;
        case MD_BLOCK_TABLE: enterTable(static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)); break;
        case MD_BLOCK_THEAD: m_inTableHead = true; break;
        case MD_BLOCK_TBODY: m_inTableHead = false; break;
        case MD_BLOCK_TR:
            ++m_tableRow;
            m_tableColumn = -1;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: enterCell(static_cast<MD_BLOCK_TD_DETAIL*>(detail)); break;
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type)
    {
        switch (type) {
        case MD_BLOCK_QUOTE: --m_quoteDepth; break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            makeRoomForNumbers(m_lists.back());
            m_lists.pop_back();
            m_itemPending = false;
            break;
        case MD_BLOCK_LI:
            if (m_itemPending)
                startParagraph();
            m_itemPending = false;
            break;
        case MD_BLOCK_H: m_formats.pop_back(); break;
        case MD_BLOCK_CODE:
            m_inCode = false;
            if (splitsCode())
                endCodePiece();
            else
                insertCodeBlock();
            break;
        case MD_BLOCK_TABLE:
            if (writes())
                leaveFrame();
            m_table = nullptr;
            m_inTable = false;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: m_formats.pop_back(); break;
        default: break;
        }
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void* detail)
    {
        QTextCharFormat f = m_formats.back();
        switch (type) {
        case MD_SPAN_EM: f.setFontItalic(true); break;
        case MD_SPAN_STRONG: f.setFontWeight(QFont::Bold); break;
        case MD_SPAN_U: f.setFontUnderline(true); break;
        case MD_SPAN_DEL: f.setFontStrikeOut(true); break;
        case MD_SPAN_CODE:
            f.setFont(m_style.monospaceFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
            f.setFontFamilies(QStringList{m_style.monospaceFont().family()});
            f.setProperty(QTextFormat::FontPixelSize, m_style.monospaceFont().pixelSize());
            f.setBackground(m_style.inlineCodeBackground());
            break;
        case MD_SPAN_A: {
            const auto* a = static_cast<MD_SPAN_A_DETAIL*>(detail);
            f.setAnchor(true);
            f.setAnchorHref(attributeText(a->href));
            f.setForeground(m_style.linkColor());
            break;
        }
        case MD_SPAN_IMG: f.setForeground(m_style.secondaryTextColor()); break;
        default: break;
        }
        m_formats.push_back(f);
        return 0;
    }

    int leaveSpan(MD_SPANTYPE = MD_SPAN_EM)
    {
        if (m_formats.size() > 1)
            m_formats.pop_back();
        return 0;
    }

    int text(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size)
    {
        if (m_inCode) {
            m_code += QString::fromUtf8(data, qsizetype(size));
            return 0;
        }
        if (!writes())
            return 0;
        if (m_itemPending)
            startParagraph();
        switch (type) {
        case MD_TEXT_NULLCHAR: insert(QStringLiteral("\uFFFD")); break;
        case MD_TEXT_BR: insert(QString(QChar::LineSeparator)); break;
        case MD_TEXT_SOFTBR: insert(QStringLiteral(" ")); break;
        case MD_TEXT_ENTITY: insert(decodeEntity(QString::fromUtf8(data, qsizetype(size)))); break;
        default: insert(QString::fromUtf8(data, qsizetype(size))); break;
        }
        return 0;
    }

    void finish()
    {
        if (!m_doc)
            return;
        if (writes())
            openPendingPart();
        // A last part with nothing in it keeps only its gap.
        if (m_fresh && !m_afterFrame && m_pendingGap > 0 && !m_doc->isEmpty()) {
            collapseFreshBlock();
            return;
        }
        // Trailing spacing would pad the view below its last line.
        QTextBlockFormat last = m_cursor.blockFormat();
        last.setBottomMargin(0);
        m_cursor.setBlockFormat(last);
    }

    // Ends the part built so far as a document of its own would end, and
    // starts the next as one would start, `gap` pixels below it.
    void startPart(qreal gap)
    {
        if (!writes())
            return;
        if (m_outline) {
            lineBreak();
            m_fresh = true;
            m_afterFrame = false;
            return;
        }
        // The gap after a code block's view stands for the part's.
        if (std::exchange(m_skipPartGap, false))
            return;
        // Opened when something is placed: a code block may come first.
        m_partGap += gap;
    }

private:
    struct ListContext {
        QTextListFormat format;
        QTextList* list = nullptr;
        bool numberedByHand = false;
        qint64 firstNumber = 1;
        int items = 0;            // items entered, written or not
        int writtenItems = 0;     // items written into the current piece
        int firstBlock = -1;      // the first block written inside the list
        qsizetype firstCode = 0;  // outlining: the outline's size when the list began
    };

    void init()
    {
        QTextCharFormat base;
        base.setFont(m_style.bodyFont(), QTextCharFormat::FontPropertiesAll);
        base.setForeground(m_style.textColor());
        m_formats.push_back(base);
    }

    // Whether what the parse meets now goes into the document (or outline).
    bool writes() const { return m_only < 0 || m_piece == m_only; }
    // Whether code blocks are pieces of their own rather than framed text.
    bool splitsCode() const { return m_outline || m_only >= 0; }
    qreal indentWidth() const { return m_style.fontPixelSize * 1.5; }
    Piece& outlinePiece() { return m_outline->last(); }

    // Outlining: the separator a new block, table cell or part stands for.
    void lineBreak(QChar separator = u'\n')
    {
        Piece& piece = outlinePiece();
        if (!piece.text.isEmpty())
            piece.text += separator;
    }

    // Opens the part started last, now that something of it is placed.
    void openPendingPart()
    {
        m_skipPartGap = false;
        const qreal gap = std::exchange(m_partGap, 0);
        if (gap <= 0)
            return;
        // Nothing placed since the last start (an empty part): only the gap
        // grows, as an empty block view would add its own.
        if (m_fresh && !m_afterFrame) {
            m_pendingGap += gap;
            return;
        }
        QTextBlockFormat last = m_cursor.blockFormat();
        last.setBottomMargin(0);
        m_cursor.setBlockFormat(last);
        m_cursor.insertBlock(QTextBlockFormat(), m_formats.front());
        m_fresh = true;
        m_afterFrame = false;
        m_pendingGap = gap;
    }

    void endCodePiece()
    {
        if (m_code.endsWith(u'\n'))
            m_code.chop(1);
        if (m_outline) {
            Piece code;
            code.kind = Piece::Kind::code;
            code.number = m_piece;
            code.language = m_codeLanguage;
            code.code = m_code;
            code.text = m_code;
            code.indent = baseIndent() * indentWidth();
            m_outline->append(code);
            Piece next;
            next.number = m_piece + 1;
            m_outline->append(next);
        }
        ++m_piece;
        m_skipPartGap = true;
        // The next text piece starts a document of its own.
        m_fresh = true;
        m_afterFrame = false;
        m_pendingGap = 0;
        for (ListContext& ctx : m_lists) {
            ctx.list = nullptr;
            ctx.writtenItems = 0;
            ctx.firstBlock = -1;
        }
    }

    int baseIndent() const { return m_quoteDepth + int(m_lists.size()); }

    QTextCharFormat quoteAware(QTextCharFormat f) const
    {
        if (m_quoteDepth > 0)
            f.setForeground(m_style.secondaryTextColor());
        return f;
    }

    void insert(const QString& s)
    {
        if (s.isEmpty())
            return;
        if (m_outline)
            outlinePiece().hasContent = true;
        const QTextCharFormat format = quoteAware(m_formats.back());
        if (!m_objects || m_objects->count() == 0) {
            insertText(s, format);
        } else {
            // Text runs between placeholders go in whole; each placeholder
            // becomes its object.
            qsizetype from = 0;
            for (qsizetype i = 0; i < s.size(); ++i) {
                const int index = InlineObjectSource::indexOf(s.at(i));
                if (index < 0 || index >= m_objects->count())
                    continue;
                if (i > from)
                    insertText(s.mid(from, i - from), format);
                const InlineObjectSource::Object object = m_objects->objectAt(index, format);
                if (object.image) {
                    if (m_outline)
                        outlinePiece().text += QChar::ObjectReplacementCharacter;
                    else
                        m_cursor.insertImage(*object.image);
                } else if (!object.text.isEmpty()) {
                    insertText(object.text, format);
                }
                from = i + 1;
            }
            if (from < s.size())
                insertText(s.mid(from), format);
        }
        m_fresh = false;
    }

    void insertText(const QString& s, const QTextCharFormat& format)
    {
        if (m_outline)
            outlinePiece().text += s;
        else
            m_cursor.insertText(s, format);
    }

    // Starts a new block, reusing the empty one at the start or after a frame.
    void newBlock(QTextBlockFormat format, const QTextCharFormat& charFormat)
    {
        if (m_outline) {
            lineBreak();
            outlinePiece().hasContent = true;
        } else {
            openPendingPart();
            if (m_afterFrame)
                format.setTopMargin(std::max(format.topMargin(), m_style.fontPixelSize * 0.75));
            if (m_fresh) {
                if (m_pendingGap > 0) {
                    format.setTopMargin(format.topMargin() + m_pendingGap);
                    m_pendingGap = 0;
                }
                m_cursor.setBlockFormat(format);
                m_cursor.setBlockCharFormat(charFormat);
            } else {
                m_cursor.insertBlock(format, charFormat);
            }
            for (ListContext& ctx : m_lists)
                if (ctx.firstBlock < 0)
                    ctx.firstBlock = m_cursor.block().blockNumber();
        }
        m_afterFrame = false;
        m_fresh = false;
        if (m_itemPending && !m_lists.empty()) {
            ListContext& ctx = m_lists.back();
            m_itemPending = false;
            // A numbered list whose first items went into an earlier piece
            // goes on counting from there.
            if (ctx.writtenItems == 0 && ctx.items > 1 && ctx.format.style() == QTextListFormat::ListDecimal)
                ctx.numberedByHand = true;
            ++ctx.writtenItems;
            if (ctx.numberedByHand) {
                // The number hangs in the margin the way a list's marker does,
                // so wrapped lines line up with the item's text.
                const QString number = QString::number(ctx.firstNumber + ctx.items - 1) + QStringLiteral(". ");
                if (!m_outline) {
                    QTextBlockFormat indented = m_cursor.blockFormat();
                    indented.setIndent(ctx.format.indent());
                    indented.setTextIndent(-QFontMetricsF(m_formats.back().font()).horizontalAdvance(number));
                    m_cursor.setBlockFormat(indented);
                }
                insertText(number, m_formats.back());
            } else if (m_outline) {
            } else if (ctx.list) {
                ctx.list->add(m_cursor.block());
            } else {
                ctx.list = m_cursor.createList(ctx.format);
            }
            if (!m_taskMark.isEmpty()) {
                insertText(m_taskMark, m_formats.back());
                m_taskMark.clear();
            }
        }
    }

    QTextBlockFormat paragraphFormat() const
    {
        QTextBlockFormat f;
        f.setBottomMargin(m_lists.empty() ? m_style.fontPixelSize * 0.75 : m_style.fontPixelSize * 0.25);
        f.setIndent(m_itemPending ? 0 : baseIndent());
        f.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
        return f;
    }

    void startParagraph()
    {
        if (writes())
            newBlock(paragraphFormat(), quoteAware(m_formats.back()));
    }

    void enterHeading(int level)
    {
        QTextBlockFormat f;
        f.setHeadingLevel(level);
        // A heading opening a document or a part has no room above it.
        const bool opens = m_partGap > 0 || (m_fresh && (!m_doc || m_doc->isEmpty() || m_pendingGap > 0));
        f.setTopMargin(opens ? 0 : m_style.fontPixelSize * 0.5);
        f.setBottomMargin(m_style.fontPixelSize * 0.5);
        f.setIndent(baseIndent());
        QTextCharFormat cf = m_formats.back();
        cf.setFontWeight(level <= 2 ? QFont::Bold : QFont::DemiBold);
        cf.setProperty(QTextFormat::FontPixelSize, m_style.headingPixelSize(level));
        m_formats.push_back(cf);
        if (writes())
            newBlock(f, cf);
    }

    void enterList(MD_BLOCKTYPE type, void* detail)
    {
        if (m_itemPending)
            startParagraph();
        ListContext ctx;
        ctx.format.setIndent(baseIndent() + 1);
        ctx.firstCode = m_outline ? m_outline->size() : 0;
        if (type == MD_BLOCK_OL) {
            ctx.format.setStyle(QTextListFormat::ListDecimal);
            // Qt 6.4 lists always count from 1; others are numbered by hand.
            const unsigned start = static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start;
            ctx.numberedByHand = start != 1;
            ctx.firstNumber = qint64(start);
        } else {
            static const QTextListFormat::Style bullets[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                             QTextListFormat::ListSquare};
            int depth = 0;
            for (const ListContext& l : m_lists)
                depth += l.format.style() == QTextListFormat::ListDecimal ? 0 : 1;
            ctx.format.setStyle(bullets[depth % 3]);
        }
        m_lists.push_back(ctx);
    }

    // A list's numbers hang in the margin one indent wide; numbers wider
    // than that (from "10." up, at the body size) would stick out past the
    // text's left edge, or be cut off at it. The whole list, nested blocks
    // and frames included, moves right by what the widest number lacks.
    void makeRoomForNumbers(const ListContext& ctx)
    {
        if (ctx.format.style() != QTextListFormat::ListDecimal || ctx.items == 0)
            return;
        const QString widest = QString::number(ctx.firstNumber + ctx.items - 1) + QStringLiteral(". ");
        const qreal needed = QFontMetricsF(m_formats.front().font()).horizontalAdvance(widest) + 2;
        const qreal extra = std::ceil(needed - indentWidth());
        if (extra <= 0)
            return;
        if (m_outline) {
            // Its code blocks move with it.
            for (qsizetype i = ctx.firstCode; i < m_outline->size(); ++i)
                if ((*m_outline)[i].kind == Piece::Kind::code)
                    (*m_outline)[i].indent += extra;
            return;
        }
        if (ctx.firstBlock < 0)
            return;
        const QTextBlock first = m_doc->findBlockByNumber(ctx.firstBlock);
        const QTextBlock last = m_cursor.block();
        QTextFrame* const home = QTextCursor(first).currentFrame();
        // Blocks inside a code block or table move with their frame.
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            QTextCursor at(b);
            if (at.currentFrame() == home) {
                QTextBlockFormat f = b.blockFormat();
                f.setLeftMargin(f.leftMargin() + extra);
                at.setBlockFormat(f);
            }
            if (b == last)
                break;
        }
        const int from = first.position();
        const int to = last.position() + last.length();
        for (QTextFrame* frame : home->childFrames()) {
            if (frame->firstPosition() < from || frame->lastPosition() > to)
                continue;
            QTextFrameFormat f = frame->frameFormat();
            f.setLeftMargin(f.leftMargin() + extra);
            frame->setFrameFormat(f);
        }
    }

    void insertRule()
    {
        QTextBlockFormat f;
        f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        f.setBottomMargin(m_style.fontPixelSize * 0.75);
        f.setIndent(baseIndent());
        QTextCharFormat cf = m_formats.back();
        cf.setForeground(m_style.ruleColor());
        newBlock(f, cf);
    }

    // The empty block in front of a frame at the start takes no room.
    void collapseFreshBlock()
    {
        if (!m_fresh || !m_doc)
            return;
        QTextBlockFormat f;
        f.setLineHeight(0, QTextBlockFormat::FixedHeight);
        f.setTopMargin(std::exchange(m_pendingGap, 0));
        m_cursor.setBlockFormat(f);
        QTextCharFormat cf;
        cf.setProperty(QTextFormat::FontPixelSize, 1);
        m_cursor.setBlockCharFormat(cf);
    }

    void leaveFrame()
    {
        if (m_doc)
            m_cursor.movePosition(QTextCursor::End);
        m_fresh = true;
        m_afterFrame = true;
    }

    void insertCodeBlock()
    {
        if (m_itemPending) {
            startParagraph();
        }
        if (m_code.endsWith(u'\n'))
            m_code.chop(1);
        openPendingPart();
        collapseFreshBlock();
        QTextFrameFormat frame;
        frame.setBackground(m_style.codeBackground());
        frame.setPadding(12);
        frame.setBorder(0);
        // Margins of a frame are painted with its background; the block after
        // the frame keeps the distance instead.
        frame.setTopMargin(0);
        frame.setBottomMargin(0);
        frame.setLeftMargin(baseIndent() * indentWidth());
        m_cursor.insertFrame(frame);
        MarkdownDocumentBuilder::writeCode(m_cursor, m_code, m_codeLanguage, m_style);
        for (ListContext& ctx : m_lists)
            if (ctx.firstBlock < 0)
                ctx.firstBlock = m_cursor.block().blockNumber();
        leaveFrame();
    }

    void enterTable(const MD_BLOCK_TABLE_DETAIL* detail)
    {
        m_inTable = true;
        m_tableRow = -1;
        m_tableColumn = -1;
        if (!writes())
            return;
        if (m_itemPending)
            startParagraph();
        const int rows = int(detail->head_row_count + detail->body_row_count);
        const int columns = int(detail->col_count);
        if (m_outline) {
            lineBreak();
            outlinePiece().hasContent = true;
            m_fresh = false;
            return;
        }
        openPendingPart();
        collapseFreshBlock();
        if (rows <= 0 || columns <= 0)
            return;
        QTextTableFormat format;
        format.setBorder(1);
        format.setBorderBrush(m_style.ruleColor());
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(6);
        format.setCellSpacing(0);
        format.setLeftMargin(baseIndent() * indentWidth());
        m_table = m_cursor.insertTable(rows, columns, format);
    }

    void enterCell(const MD_BLOCK_TD_DETAIL* detail)
    {
        ++m_tableColumn;
        QTextCharFormat f = m_formats.back();
        if (m_inTableHead)
            f.setFontWeight(QFont::DemiBold);
        m_formats.push_back(f);
        if (!writes())
            return;
        if (m_outline) {
            lineBreak(m_tableColumn > 0 ? QChar(u'\t') : QChar(u'\n'));
            return;
        }
        if (!m_table || m_tableRow < 0 || m_tableRow >= m_table->rows() || m_tableColumn >= m_table->columns())
            return;
        m_cursor = m_table->cellAt(m_tableRow, m_tableColumn).firstCursorPosition();
        QTextBlockFormat bf;
        switch (detail ? detail->align : MD_ALIGN_DEFAULT) {
        case MD_ALIGN_CENTER: bf.setAlignment(Qt::AlignHCenter); break;
        case MD_ALIGN_RIGHT: bf.setAlignment(Qt::AlignRight); break;
        default: bf.setAlignment(Qt::AlignLeft); break;
        }
        m_cursor.setBlockFormat(bf);
        m_fresh = false;
    }

    QTextDocument* m_doc = nullptr;
    const MarkdownStyle& m_style;
    InlineObjectSource* m_objects;
    // The text piece written (-1: all of the text) and the piece the parse is in.
    int m_only = -1;
    int m_piece = 0;
    QList<Piece>* m_outline = nullptr;
    QTextCursor m_cursor;
    std::vector<QTextCharFormat> m_formats;
    std::vector<ListContext> m_lists;
    bool m_fresh = true;
    bool m_afterFrame = false;
    // Room to leave above the next block: the gap before a part.
    qreal m_pendingGap = 0;
    // The gap of parts started but not opened yet, and whether the next
    // part's gap is a code block view's instead.
    qreal m_partGap = 0;
    bool m_skipPartGap = false;
    bool m_itemPending = false;
    QString m_taskMark;
    int m_quoteDepth = 0;
    bool m_inCode = false;
    QString m_code;
    QString m_codeLanguage;
    bool m_inTable = false;
    QTextTable* m_table = nullptr;
    bool m_inTableHead = false;
    int m_tableRow = -1;
    int m_tableColumn = -1;
};

// Records what a parse meets, as a build of the whole text (`only` -1) or
// of one text piece would meet it.
class Tracer {
public:
    using Event = MarkdownDocumentBuilder::TraceEvent;
    using Kind = Event::Kind;

    Tracer(MarkdownDocumentBuilder::Trace& out, int only) : m_out(out), m_only(only) {}

    int enterBlock(MD_BLOCKTYPE type, void* detail)
    {
        m_out.append({Kind::enterBlock, int(type), blockDetail(type, detail), false});
        if (type == MD_BLOCK_CODE) {
            m_inCode = true;
            if (m_only >= 0)
                ++m_piece;
        } else if (type == MD_BLOCK_TABLE) {
            ++m_tables;
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type)
    {
        m_out.append({Kind::leaveBlock, int(type), {}, false});
        if (type == MD_BLOCK_CODE) {
            m_inCode = false;
            if (m_only >= 0)
                ++m_piece;
        } else if (type == MD_BLOCK_TABLE) {
            --m_tables;
        }
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void* detail)
    {
        m_out.append({Kind::enterSpan, int(type), spanDetail(type, detail), false});
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type)
    {
        m_out.append({Kind::leaveSpan, int(type), {}, false});
        return 0;
    }

    int text(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size)
    {
        // Text of another piece leaves the document alone; text of a code
        // block (written when it ends) or a table cell is not at its end.
        const bool elsewhere = m_only >= 0 && m_piece != m_only;
        m_out.append({Kind::text, int(type), QString::fromUtf8(data, qsizetype(size)),
                      !elsewhere && !m_inCode && m_tables == 0});
        if (elsewhere)
            m_out.last().type = -1 - m_out.last().type;
        return 0;
    }

    void startPart(qreal) { m_out.append({Kind::part, 0, {}, false}); }
    void finish() {}

private:
    static QString attribute(const MD_ATTRIBUTE& attr)
    {
        return QString::fromUtf8(attr.text, qsizetype(attr.size));
    }

    static QString blockDetail(MD_BLOCKTYPE type, void* detail)
    {
        if (!detail)
            return {};
        switch (type) {
        case MD_BLOCK_UL: {
            const auto* d = static_cast<MD_BLOCK_UL_DETAIL*>(detail);
            return QStringLiteral("%1 %2").arg(d->is_tight).arg(int(d->mark));
        }
        case MD_BLOCK_OL: {
            const auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
            return QStringLiteral("%1 %2 %3").arg(d->start).arg(d->is_tight).arg(int(d->mark_delimiter));
        }
        case MD_BLOCK_LI: {
            const auto* d = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            return d->is_task ? QStringLiteral("task %1").arg(int(d->task_mark)) : QString();
        }
        case MD_BLOCK_H: return QString::number(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
        case MD_BLOCK_CODE: {
            const auto* d = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
            return QString(QChar(d->fence_char)) + attribute(d->info);
        }
        case MD_BLOCK_TABLE: {
            const auto* d = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail);
            return QStringLiteral("%1 %2 %3").arg(d->col_count).arg(d->head_row_count).arg(d->body_row_count);
        }
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: return QString::number(int(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align));
        default: return {};
        }
    }

    static QString spanDetail(MD_SPANTYPE type, void* detail)
    {
        if (!detail)
            return {};
        switch (type) {
        case MD_SPAN_A: {
            const auto* a = static_cast<MD_SPAN_A_DETAIL*>(detail);
            return attribute(a->href) + QChar(0) + attribute(a->title);
        }
        case MD_SPAN_IMG: {
            const auto* img = static_cast<MD_SPAN_IMG_DETAIL*>(detail);
            return attribute(img->src) + QChar(0) + attribute(img->title);
        }
        case MD_SPAN_WIKILINK: return attribute(static_cast<MD_SPAN_WIKILINK_DETAIL*>(detail)->target);
        default: return {};
        }
    }

    MarkdownDocumentBuilder::Trace& m_out;
    int m_only = -1;
    int m_piece = 0;
    bool m_inCode = false;
    int m_tables = 0;
};

// A build that also records what it meets.
struct TracedBuilder {
    Builder& builder;
    Tracer& tracer;
    int enterBlock(MD_BLOCKTYPE type, void* detail)
    {
        tracer.enterBlock(type, detail);
        return builder.enterBlock(type, detail);
    }
    int leaveBlock(MD_BLOCKTYPE type)
    {
        tracer.leaveBlock(type);
        return builder.leaveBlock(type);
    }
    int enterSpan(MD_SPANTYPE type, void* detail)
    {
        tracer.enterSpan(type, detail);
        return builder.enterSpan(type, detail);
    }
    int leaveSpan(MD_SPANTYPE type)
    {
        tracer.leaveSpan(type);
        return builder.leaveSpan(type);
    }
    int text(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size)
    {
        tracer.text(type, data, size);
        return builder.text(type, data, size);
    }
    void startPart(qreal gap)
    {
        tracer.startPart(gap);
        builder.startPart(gap);
    }
    void finish() { builder.finish(); }
};

}  // namespace

namespace {

// A list item whose marker has arrived and its text not yet (an answer
// still coming, or cut off just there) would show as a lone bullet or
// number at the end; it is left out until it has text.
bool startsWithItemMarker(QStringView line)
{
    if (line.size() >= 2 && (line[0] == u'-' || line[0] == u'*' || line[0] == u'+') && line[1] == u' ')
        return true;
    qsizetype i = 0;
    while (i < line.size() && i < 9 && line[i].isDigit() && line[i].unicode() < 128)
        ++i;
    return i > 0 && i + 1 < line.size() && (line[i] == u'.' || line[i] == u')') && line[i + 1] == u' ';
}

QStringView withoutTrailingEmptyItem(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 &&
           (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        --end;
    const qsizetype lineStart = text.lastIndexOf(u'\n', end - 1) + 1;
    QStringView line = text.mid(lineStart, end - lineStart).trimmed();
    // A quote's marker may come first: "> - ".
    while (line.startsWith(u'>'))
        line = line.mid(1).trimmed();
    bool marker = line.size() == 1 && (line[0] == u'-' || line[0] == u'*' || line[0] == u'+');
    if (!marker && line.size() >= 2 && line.size() <= 10 && (line.back() == u'.' || line.back() == u')')) {
        marker = true;
        for (qsizetype i = 0; i + 1 < line.size(); ++i)
            marker = marker && line[i].isDigit() && line[i].unicode() < 128;
    }
    if (!marker)
        return text;
    // An empty item cannot interrupt a paragraph: under a line of text a
    // lone "-" underlines a heading and the others are text. Only after a
    // blank line, another item or nothing is it an item.
    if (lineStart > 0) {
        const qsizetype previousStart = text.lastIndexOf(u'\n', lineStart - 2) + 1;
        QStringView previous = text.mid(previousStart, lineStart - 1 - previousStart).trimmed();
        while (previous.startsWith(u'>'))
            previous = previous.mid(1).trimmed();
        if (!previous.isEmpty() && !startsWithItemMarker(previous))
            return text;
    }
    return text.first(lineStart);
}

}  // namespace

namespace {

template <typename Sink> MD_PARSER parserFor()
{
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* user) {
        return static_cast<Sink*>(user)->enterBlock(type, detail);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* user) { return static_cast<Sink*>(user)->leaveBlock(type); };
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* user) {
        return static_cast<Sink*>(user)->enterSpan(type, detail);
    };
    parser.leave_span = [](MD_SPANTYPE type, void*, void* user) { return static_cast<Sink*>(user)->leaveSpan(type); };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
        return static_cast<Sink*>(user)->text(type, text, size);
    };
    return parser;
}

// Each part is parsed on its own: a list or quote never runs on into the next.
template <typename Sink> void parseParts(Sink& builder, const QString& markdown, const MarkdownStyle& style)
{
    const MD_PARSER parser = parserFor<Sink>();
    qsizetype from = 0;
    for (;;) {
        const qsizetype to = markdown.indexOf(MarkdownDocumentBuilder::kPartSeparator, from);
        const QStringView part = QStringView(markdown).mid(from, to < 0 ? -1 : to - from);
        const QByteArray utf8 = (to < 0 ? withoutTrailingEmptyItem(part) : part).toUtf8();
        if (from > 0)
            builder.startPart(style.fontPixelSize * 0.75);
        md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &builder);
        if (to < 0)
            break;
        from = to + 1;
    }
    builder.finish();
}

}  // namespace

namespace {

// Marks a block whose direction was taken from its text, to be taken again
// when its text grows.
constexpr int kDirectionFromText = QTextFormat::UserProperty + 1;

// Each paragraph, heading, list item and table cell reads in the direction of
// its own text (its first letter with a direction), whatever the text around
// it: an Arabic line among English ones is right-aligned with its bullet on
// the right, an English item in a Hebrew list keeps its bullet on the left.
// Blocks given a direction when written (code) keep it.
void orientBlock(QTextCursor& cursor, const QTextBlock& block)
{
    QTextBlockFormat format = block.blockFormat();
    if (format.hasProperty(QTextFormat::LayoutDirection) && !format.boolProperty(kDirectionFromText))
        return;
    const Qt::LayoutDirection direction = block.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    if (format.hasProperty(QTextFormat::LayoutDirection) && format.layoutDirection() == direction)
        return;
    format.setLayoutDirection(direction);
    format.setProperty(kDirectionFromText, true);
    cursor.setPosition(block.position());
    cursor.setBlockFormat(format);
}

void orientBlocks(QTextDocument& document)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        orientBlock(cursor, block);
}

void buildInto(QTextDocument& document, const QString& markdown, const MarkdownStyle& style,
               InlineObjectSource* objects, int piece, MarkdownDocumentBuilder::Trace* trace)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    // A TextEdit showing the document lays it out again, whole, after every
    // change it hears of; one edit block makes the build a single change, so
    // a long answer is laid out once instead of once per run.
    QTextCursor editBlock(&document);
    editBlock.beginEditBlock();
    document.clear();
    document.setIndentWidth(style.fontPixelSize * 1.5);
    // Setting the font lays the document out even when the font is the same.
    if (document.defaultFont() != style.bodyFont())
        document.setDefaultFont(style.bodyFont());
    Builder builder(document, style, objects, piece < 0 ? -1 : piece);
    if (trace) {
        Tracer tracer(*trace, piece < 0 ? -1 : piece);
        TracedBuilder both{builder, tracer};
        parseParts(both, markdown, style);
    } else {
        parseParts(builder, markdown, style);
    }
    orientBlocks(document);
    editBlock.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

// The characters a build writes for a text it meets.
QString shownText(const MarkdownDocumentBuilder::TraceEvent& event)
{
    switch (event.type) {
    case MD_TEXT_NULLCHAR: return QStringLiteral("\uFFFD");
    case MD_TEXT_BR: return QString(QChar::LineSeparator);
    case MD_TEXT_SOFTBR: return QStringLiteral(" ");
    case MD_TEXT_ENTITY: return decodeEntity(event.detail);
    default: return event.detail;
    }
}

}  // namespace

void MarkdownDocumentBuilder::build(QTextDocument& document, const QString& markdown, const MarkdownStyle& style,
                                    InlineObjectSource* objects, int piece)
{
    buildInto(document, markdown, style, objects, piece, nullptr);
}

MarkdownDocumentBuilder::Trace MarkdownDocumentBuilder::buildTraced(QTextDocument& document, const QString& markdown,
                                                                    const MarkdownStyle& style, int piece)
{
    Trace trace;
    buildInto(document, markdown, style, nullptr, piece, &trace);
    return trace;
}

MarkdownDocumentBuilder::Trace MarkdownDocumentBuilder::trace(const QString& markdown, int piece)
{
    Trace trace;
    Tracer tracer(trace, piece < 0 ? -1 : piece);
    parseParts(tracer, markdown, MarkdownStyle());
    return trace;
}

bool MarkdownDocumentBuilder::extend(QTextDocument& document, const Trace& before, const Trace& after)
{
    using Kind = TraceEvent::Kind;
    // The last text the earlier build met; after it only ends of blocks and
    // spans, which wrote nothing past it.
    qsizetype last = before.size() - 1;
    for (; last >= 0 && before[last].kind != Kind::text; --last)
        if (before[last].kind != Kind::leaveBlock && before[last].kind != Kind::leaveSpan)
            return false;
    if (last < 0 || after.size() < before.size())
        return false;
    const TraceEvent& was = before[last];
    const TraceEvent& now = after[last];
    // Only plain runs grow; an entity or a line break is met whole.
    const bool elsewhere = was.type < 0;
    const int type = elsewhere ? -1 - was.type : was.type;
    if (was.detail.isEmpty() || (type != MD_TEXT_NORMAL && type != MD_TEXT_CODE) || now.kind != Kind::text ||
        now.type != was.type || now.appendable != was.appendable || !now.detail.startsWith(was.detail))
        return false;
    if (!elsewhere && !was.appendable)
        return false;
    for (qsizetype i = 0; i < last; ++i)
        if (!(after[i] == before[i]))
            return false;
    // New texts may follow the last one in the same span: the words after a
    // line break, say.
    const qsizetype added = after.size() - before.size();
    QString text = now.detail.mid(was.detail.size());
    for (qsizetype i = last + 1; i <= last + added; ++i) {
        const TraceEvent& next = after[i];
        if (next.kind != Kind::text || (next.type < 0) != elsewhere || next.appendable != was.appendable)
            return false;
        text += shownText(elsewhere ? TraceEvent{next.kind, -1 - next.type, next.detail, next.appendable} : next);
    }
    for (qsizetype i = last + 1; i < before.size(); ++i)
        if (!(after[i + added] == before[i]))
            return false;
    // Text of a piece not built here leaves this document as it is.
    if (elsewhere || text.isEmpty())
        return true;
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // The format of the last text written, which the new characters share.
    cursor.insertText(text, cursor.charFormat());
    // The block's first letter may be among the new characters.
    orientBlock(cursor, document.lastBlock());
    document.setUndoRedoEnabled(undo);
    return true;
}

QList<MarkdownDocumentBuilder::Piece>
MarkdownDocumentBuilder::outline(const QString& markdown, const MarkdownStyle& style, InlineObjectSource* objects)
{
    QList<Piece> pieces;
    Builder builder(pieces, style, objects);
    parseParts(builder, markdown, style);
    return pieces;
}

bool MarkdownDocumentBuilder::mayHaveCode(QStringView markdown)
{
    if (markdown.contains(u"```") || markdown.contains(u"~~~"))
        return true;
    // Indented code: a line starting with a tab, or four spaces (any deeper
    // run of spaces starts with four).
    for (qsizetype at = 0; at < markdown.size();) {
        if (markdown[at] == u'\t' || markdown.mid(at, 4) == QStringView(u"    "))
            return true;
        const qsizetype next = markdown.indexOf(u'\n', at);
        if (next < 0)
            break;
        at = next + 1;
    }
    return false;
}

void MarkdownDocumentBuilder::writeCode(QTextCursor& cursor, const QString& code, const QString& language,
                                        const MarkdownStyle& style)
{
    QTextBlockFormat line;
    line.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
    // Code reads left to right whatever its comments and strings hold.
    line.setLayoutDirection(Qt::LeftToRight);
    cursor.setBlockFormat(line);
    QTextCharFormat plain;
    plain.setFont(style.monospaceFont(), QTextCharFormat::FontPropertiesAll);
    plain.setProperty(QTextFormat::FontPixelSize, style.monospaceFont().pixelSize());
    plain.setForeground(style.textColor());
    cursor.setBlockCharFormat(plain);
    QList<CodeHighlighter::Span> spans;
    if (style.codeTheme == CodeHighlighter::Theme::standard)
        spans = CodeHighlighter::highlight(code, language);
    qsizetype pos = 0;
    auto insertRun = [&](qsizetype from, qsizetype to, const QTextCharFormat& f) {
        while (from < to) {
            const qsizetype nl = code.indexOf(u'\n', from);
            const qsizetype end = nl < 0 || nl >= to ? to : nl;
            if (end > from)
                cursor.insertText(code.mid(from, end - from), f);
            if (end < to) {
                cursor.insertBlock(line, plain);
                from = end + 1;
            } else {
                from = end;
            }
        }
    };
    for (const CodeHighlighter::Span& span : spans) {
        insertRun(pos, span.start, plain);
        QTextCharFormat coloured = plain;
        coloured.setForeground(CodeHighlighter::color(span.token, style.isDarkMode));
        insertRun(span.start, span.start + span.length, coloured);
        pos = span.start + span.length;
    }
    insertRun(pos, code.size(), plain);
}

}  // namespace quorvel
