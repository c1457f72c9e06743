/*
 * Fills a QML TextEdit's document from a code string whenever an input changes, then lays the find
 * marks over it. The inputs share one setter template that emits inputChanged and rebuilds, while
 * the find query and current match only redo the marks. Nothing is written until active is set and
 * a text document exists, so bindings applied during creation cost nothing.
 */
#include "markdown/CodeBlockDocument.h"

#include "markdown/MarkdownDocumentBuilder.h"
#include "markdown/MarkdownStyle.h"

#include <QTextCursor>
#include <QTextDocument>

namespace quorvel {

CodeBlockDocument::CodeBlockDocument(QObject* parent) : QObject(parent) {}

// Equal values return early, so a binding that reassigns the same value causes no rebuild.
template <typename T> void CodeBlockDocument::set(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    emit inputChanged();
    rebuild();
}

void CodeBlockDocument::setTextDocument(QQuickTextDocument* document)
{
    if (m_textDocument == document)
        return;
    m_textDocument = document;
    emit inputChanged();
    rebuild();
}

void CodeBlockDocument::setCode(const QString& code)
{
    set(m_code, code);
}

void CodeBlockDocument::setLanguage(const QString& language)
{
    set(m_language, language);
}

void CodeBlockDocument::setIsDarkMode(bool dark)
{
    set(m_isDarkMode, dark);
}

void CodeBlockDocument::setIsStreaming(bool streaming)
{
    set(m_isStreaming, streaming);
}

// The size is clamped to 1..512 before set compares it, so 0 and then -5 both store 1 and the
// second causes no rebuild.
void CodeBlockDocument::setFontPixelSize(int size)
{
    set(m_fontPixelSize, std::clamp(size, 1, 512));
}

void CodeBlockDocument::setActive(bool active)
{
    set(m_active, active);
}

void CodeBlockDocument::setFindQuery(const QString& query)
{
    if (m_findQuery == query)
        return;
    m_findQuery = query;
    highlight();
}

void CodeBlockDocument::setFindCurrent(int current)
{
    if (m_findCurrent == current)
        return;
    m_findCurrent = current;
    highlight();
}

void CodeBlockDocument::rebuild()
{
    if (!m_active || !m_textDocument || !m_textDocument->textDocument())
        return;
    MarkdownStyle style;
    style.isDarkMode = m_isDarkMode;
    style.codeTheme = m_isStreaming ? CodeHighlighter::Theme::plain : CodeHighlighter::Theme::standard;
    style.fontPixelSize = m_fontPixelSize;
    QTextDocument& document = *m_textDocument->textDocument();
    // Clearing and refilling is not an edit to undo; the earlier undo setting is restored
    // afterwards.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    // One change, so the TextEdit lays the block out once.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    document.clear();
    if (document.defaultFont() != style.monospaceFont())
        document.setDefaultFont(style.monospaceFont());
    MarkdownDocumentBuilder::writeCode(cursor, m_code, m_language, style);
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
    // Rises only for builds that actually ran; skipped calls leave it unchanged.
    ++m_buildCount;
    // The clear wiped the previous marks, so they are applied again to the new text.
    highlight();
    emit built();
}

void CodeBlockDocument::highlight()
{
    if (!m_active || !m_textDocument || !m_textDocument->textDocument())
        return;
    m_highlighter.apply(*m_textDocument->textDocument(), m_findQuery, m_findCurrent, m_isDarkMode);
    emit findChanged();
}

}  // namespace quorvel
