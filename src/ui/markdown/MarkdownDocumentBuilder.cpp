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

class Builder {
public:
    Builder(QTextDocument& doc, const MarkdownStyle& style, InlineObjectSource* objects)
        : m_doc(doc), m_style(style), m_objects(objects), m_cursor(&doc)
    {
        QTextCharFormat base;
        base.setFont(style.bodyFont(), QTextCharFormat::FontPropertiesAll);
        base.setForeground(style.textColor());
        m_formats.push_back(base);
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
            m_itemPending = true;
            const auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            m_taskMark = li && li->is_task
                             ? (li->task_mark == ' ' ? QStringLiteral("\u2610 ") : QStringLiteral("\u2611 "))
                             : QString();
            break;
        }
        case MD_BLOCK_HR: insertRule(); break;
        case MD_BLOCK_H: enterHeading(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level); break;
        case MD_BLOCK_CODE: {
            const auto* code = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
            m_inCode = true;
            m_code.clear();
            m_codeLanguage = code && code->lang.size ? attributeText(code->lang) : QString();
            break;
        }
        case MD_BLOCK_HTML: break;
        case MD_BLOCK_P:
            if (!m_table)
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
            insertCodeBlock();
            break;
        case MD_BLOCK_TABLE:
            leaveFrame();
            m_table = nullptr;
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

    int leaveSpan()
    {
        if (m_formats.size() > 1)
            m_formats.pop_back();
        return 0;
    }

    int text(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size)
    {
        const QString s = QString::fromUtf8(data, qsizetype(size));
        if (m_inCode) {
            m_code += s;
            return 0;
        }
        if (m_itemPending)
            startParagraph();
        switch (type) {
        case MD_TEXT_NULLCHAR: insert(QStringLiteral("\uFFFD")); break;
        case MD_TEXT_BR: insert(QString(QChar::LineSeparator)); break;
        case MD_TEXT_SOFTBR: insert(QStringLiteral(" ")); break;
        case MD_TEXT_ENTITY: insert(decodeEntity(s)); break;
        default: insert(s); break;
        }
        return 0;
    }

    void finish()
    {
        // A last part with nothing in it keeps only its gap.
        if (m_fresh && !m_afterFrame && m_pendingGap > 0 && !m_doc.isEmpty()) {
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
        // Nothing placed since the last start (an empty part): only the gap
        // grows, as an empty block view would add its own.
        if (m_fresh && !m_afterFrame) {
            m_pendingGap += gap;
            return;
        }
        finish();
        m_cursor.insertBlock(QTextBlockFormat(), m_formats.front());
        m_fresh = true;
        m_afterFrame = false;
        m_pendingGap = gap;
    }

private:
    struct ListContext {
        QTextListFormat format;
        QTextList* list = nullptr;
        qint64 nextNumber = -1;  // numbered by hand when not -1
        qint64 firstNumber = 1;
        int items = 0;
        int firstBlock = -1;  // the block number of the first item
    };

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
        const QTextCharFormat format = quoteAware(m_formats.back());
        if (!m_objects || m_objects->count() == 0) {
            m_cursor.insertText(s, format);
        } else {
            // Text runs between placeholders go in whole; each placeholder
            // becomes its object.
            qsizetype from = 0;
            for (qsizetype i = 0; i < s.size(); ++i) {
                const int index = InlineObjectSource::indexOf(s.at(i));
                if (index < 0 || index >= m_objects->count())
                    continue;
                if (i > from)
                    m_cursor.insertText(s.mid(from, i - from), format);
                const InlineObjectSource::Object object = m_objects->objectAt(index, format);
                if (object.image)
                    m_cursor.insertImage(*object.image);
                else if (!object.text.isEmpty())
                    m_cursor.insertText(object.text, format);
                from = i + 1;
            }
            if (from < s.size())
                m_cursor.insertText(s.mid(from), format);
        }
        m_fresh = false;
    }

    // Starts a new block, reusing the empty one at the start or after a frame.
    void newBlock(QTextBlockFormat format, const QTextCharFormat& charFormat)
    {
        if (m_afterFrame) {
            format.setTopMargin(std::max(format.topMargin(), m_style.fontPixelSize * 0.75));
            m_afterFrame = false;
        }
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
        m_fresh = false;
        if (m_itemPending && !m_lists.empty()) {
            ListContext& ctx = m_lists.back();
            m_itemPending = false;
            if (ctx.firstBlock < 0)
                ctx.firstBlock = m_cursor.block().blockNumber();
            ++ctx.items;
            if (ctx.nextNumber >= 0) {
                // The number hangs in the margin the way a list's marker does,
                // so wrapped lines line up with the item's text.
                const QString number = QString::number(ctx.nextNumber++) + QStringLiteral(". ");
                QTextBlockFormat indented = m_cursor.blockFormat();
                indented.setIndent(ctx.format.indent());
                indented.setTextIndent(-QFontMetricsF(m_formats.back().font()).horizontalAdvance(number));
                m_cursor.setBlockFormat(indented);
                m_cursor.insertText(number, m_formats.back());
            } else if (ctx.list) {
                ctx.list->add(m_cursor.block());
            } else {
                ctx.list = m_cursor.createList(ctx.format);
            }
            if (!m_taskMark.isEmpty()) {
                m_cursor.insertText(m_taskMark, m_formats.back());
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

    void startParagraph() { newBlock(paragraphFormat(), quoteAware(m_formats.back())); }

    void enterHeading(int level)
    {
        QTextBlockFormat f;
        f.setHeadingLevel(level);
        f.setTopMargin(m_fresh && (m_doc.isEmpty() || m_pendingGap > 0) ? 0 : m_style.fontPixelSize * 0.5);
        f.setBottomMargin(m_style.fontPixelSize * 0.5);
        f.setIndent(baseIndent());
        QTextCharFormat cf = m_formats.back();
        cf.setFontWeight(level <= 2 ? QFont::Bold : QFont::DemiBold);
        cf.setProperty(QTextFormat::FontPixelSize, m_style.headingPixelSize(level));
        m_formats.push_back(cf);
        newBlock(f, cf);
    }

    void enterList(MD_BLOCKTYPE type, void* detail)
    {
        if (m_itemPending)
            startParagraph();
        ListContext ctx;
        ctx.format.setIndent(baseIndent() + 1);
        if (type == MD_BLOCK_OL) {
            ctx.format.setStyle(QTextListFormat::ListDecimal);
            // Qt 6.4 lists always count from 1; others are numbered by hand.
            const unsigned start = static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start;
            if (start != 1)
                ctx.nextNumber = qint64(start);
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
        if (ctx.format.style() != QTextListFormat::ListDecimal || ctx.items == 0 || ctx.firstBlock < 0)
            return;
        const QString widest = QString::number(ctx.firstNumber + ctx.items - 1) + QStringLiteral(". ");
        const qreal needed = QFontMetricsF(m_formats.front().font()).horizontalAdvance(widest) + 2;
        const qreal extra = std::ceil(needed - m_doc.indentWidth());
        if (extra <= 0)
            return;
        const QTextBlock first = m_doc.findBlockByNumber(ctx.firstBlock);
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
        if (!m_fresh)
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
        collapseFreshBlock();
        QTextFrameFormat frame;
        frame.setBackground(m_style.codeBackground());
        frame.setPadding(12);
        frame.setBorder(0);
        // Margins of a frame are painted with its background; the block after
        // the frame keeps the distance instead.
        frame.setTopMargin(0);
        frame.setBottomMargin(0);
        frame.setLeftMargin(baseIndent() * m_doc.indentWidth());
        m_cursor.insertFrame(frame);
        QTextBlockFormat line;
        line.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
        m_cursor.setBlockFormat(line);
        QTextCharFormat plain;
        plain.setFont(m_style.monospaceFont(), QTextCharFormat::FontPropertiesAll);
        plain.setProperty(QTextFormat::FontPixelSize, m_style.monospaceFont().pixelSize());
        plain.setForeground(m_style.textColor());
        m_cursor.setBlockCharFormat(plain);
        QList<CodeHighlighter::Span> spans;
        if (m_style.codeTheme == CodeHighlighter::Theme::standard)
            spans = CodeHighlighter::highlight(m_code, m_codeLanguage);
        qsizetype pos = 0;
        auto insertRun = [&](qsizetype from, qsizetype to, const QTextCharFormat& f) {
            while (from < to) {
                const qsizetype nl = m_code.indexOf(u'\n', from);
                const qsizetype end = nl < 0 || nl >= to ? to : nl;
                if (end > from)
                    m_cursor.insertText(m_code.mid(from, end - from), f);
                if (end < to) {
                    m_cursor.insertBlock(line, plain);
                    from = end + 1;
                } else {
                    from = end;
                }
            }
        };
        for (const CodeHighlighter::Span& span : spans) {
            insertRun(pos, span.start, plain);
            QTextCharFormat coloured = plain;
            coloured.setForeground(CodeHighlighter::color(span.token, m_style.isDarkMode));
            insertRun(span.start, span.start + span.length, coloured);
            pos = span.start + span.length;
        }
        insertRun(pos, m_code.size(), plain);
        leaveFrame();
    }

    void enterTable(const MD_BLOCK_TABLE_DETAIL* detail)
    {
        if (m_itemPending)
            startParagraph();
        collapseFreshBlock();
        const int rows = int(detail->head_row_count + detail->body_row_count);
        const int columns = int(detail->col_count);
        if (rows <= 0 || columns <= 0)
            return;
        QTextTableFormat format;
        format.setBorder(1);
        format.setBorderBrush(m_style.ruleColor());
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(6);
        format.setCellSpacing(0);
        format.setLeftMargin(baseIndent() * m_doc.indentWidth());
        m_table = m_cursor.insertTable(rows, columns, format);
        m_tableRow = -1;
        m_tableColumn = -1;
    }

    void enterCell(const MD_BLOCK_TD_DETAIL* detail)
    {
        ++m_tableColumn;
        QTextCharFormat f = m_formats.back();
        if (m_inTableHead)
            f.setFontWeight(QFont::DemiBold);
        m_formats.push_back(f);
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

    QTextDocument& m_doc;
    const MarkdownStyle& m_style;
    InlineObjectSource* m_objects;
    QTextCursor m_cursor;
    std::vector<QTextCharFormat> m_formats;
    std::vector<ListContext> m_lists;
    bool m_fresh = true;
    bool m_afterFrame = false;
    // Room to leave above the next block: the gap before a part.
    qreal m_pendingGap = 0;
    bool m_itemPending = false;
    QString m_taskMark;
    int m_quoteDepth = 0;
    bool m_inCode = false;
    QString m_code;
    QString m_codeLanguage;
    QTextTable* m_table = nullptr;
    bool m_inTableHead = false;
    int m_tableRow = -1;
    int m_tableColumn = -1;
};

int onEnterBlock(MD_BLOCKTYPE type, void* detail, void* user)
{
    return static_cast<Builder*>(user)->enterBlock(type, detail);
}
int onLeaveBlock(MD_BLOCKTYPE type, void*, void* user)
{
    return static_cast<Builder*>(user)->leaveBlock(type);
}
int onEnterSpan(MD_SPANTYPE type, void* detail, void* user)
{
    return static_cast<Builder*>(user)->enterSpan(type, detail);
}
int onLeaveSpan(MD_SPANTYPE, void*, void* user)
{
    return static_cast<Builder*>(user)->leaveSpan();
}
int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user)
{
    return static_cast<Builder*>(user)->text(type, text, size);
}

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
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == u'\n' || text[end - 1] == u'\r'))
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

void MarkdownDocumentBuilder::build(QTextDocument& document, const QString& markdown, const MarkdownStyle& style,
                                    InlineObjectSource* objects)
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
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
    parser.enter_block = onEnterBlock;
    parser.leave_block = onLeaveBlock;
    parser.enter_span = onEnterSpan;
    parser.leave_span = onLeaveSpan;
    parser.text = onText;
    Builder builder(document, style, objects);
    // Each part is parsed on its own: a list or quote never runs on into the next.
    qsizetype from = 0;
    for (;;) {
        const qsizetype to = markdown.indexOf(kPartSeparator, from);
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
    editBlock.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

}  // namespace quorvel
