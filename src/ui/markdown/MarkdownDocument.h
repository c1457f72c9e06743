#pragma once

#include "find/FindHighlighter.h"
#include "markdown/MarkdownDocumentBuilder.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Puts rendered Markdown into a TextEdit's document:
//
//     TextEdit { id: edit; readOnly: true; selectByMouse: true; textFormat: TextEdit.RichText
//                MarkdownDocument { id: doc; textDocument: edit.textDocument; markdown: "..." }
//                Component.onCompleted: doc.active = true }
//
// The TextEdit resets its document when it completes, so nothing is built
// until `active` is set after that; then the document is rebuilt whenever an
// input changes, except that while `isStreaming` a text that only grows its
// last run of text has the new characters added at the end (see
// MarkdownDocumentBuilder::extend): a TextEdit lays out again only the last
// block of a document appended to, but all of one rebuilt. Citation links are
// rewritten first unless `rewritesCitations` is false; while `isStreaming`
// code keeps the plain colouring. With `piece` set, only that text piece of
// the Markdown is built (see MarkdownDocumentBuilder::outline); its code
// blocks are drawn by views of their own. Matches of `findQuery` are marked.
class MarkdownDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    // The inline formulas the Markdown's placeholder characters stand for.
    Q_PROPERTY(QStringList formulas READ formulas WRITE setFormulas NOTIFY formulasChanged)
    Q_PROPERTY(bool isDarkMode READ isDarkMode WRITE setIsDarkMode NOTIFY isDarkModeChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming WRITE setIsStreaming NOTIFY isStreamingChanged)
    Q_PROPERTY(bool rewritesCitations READ rewritesCitations WRITE setRewritesCitations NOTIFY rewritesCitationsChanged)
    Q_PROPERTY(int fontPixelSize READ fontPixelSize WRITE setFontPixelSize NOTIFY fontPixelSizeChanged)
    // Body text in the header weight (a table's header cells).
    Q_PROPERTY(bool isStrong READ isStrong WRITE setIsStrong NOTIFY isStrongChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int buildCount READ buildCount NOTIFY built)
    // Updates made by adding the new characters instead of a build.
    Q_PROPERTY(int appendCount READ appendCount NOTIFY appended)
    // -1: the whole text.
    Q_PROPERTY(int piece READ piece WRITE setPiece NOTIFY pieceChanged)
    Q_PROPERTY(QString findQuery READ findQuery WRITE setFindQuery NOTIFY findQueryChanged)
    // The match (from 0, in reading order) marked as the current one, or -1.
    Q_PROPERTY(int findCurrent READ findCurrent WRITE setFindCurrent NOTIFY findCurrentChanged)
    Q_PROPERTY(int findMatchCount READ findMatchCount NOTIFY findMatchCountChanged)

public:
    explicit MarkdownDocument(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    const QString& markdown() const { return m_markdown; }
    void setMarkdown(const QString& markdown);
    const QStringList& formulas() const { return m_formulas; }
    void setFormulas(const QStringList& formulas);
    bool isDarkMode() const { return m_isDarkMode; }
    void setIsDarkMode(bool dark);
    bool isStreaming() const { return m_isStreaming; }
    void setIsStreaming(bool streaming);
    bool rewritesCitations() const { return m_rewritesCitations; }
    void setRewritesCitations(bool rewrite);
    int fontPixelSize() const { return m_fontPixelSize; }
    void setFontPixelSize(int size);
    bool isStrong() const { return m_isStrong; }
    void setIsStrong(bool strong);
    int buildCount() const { return m_buildCount; }
    int appendCount() const { return m_appendCount; }
    int piece() const { return m_piece; }
    void setPiece(int piece);
    const QString& findQuery() const { return m_findQuery; }
    void setFindQuery(const QString& query);
    int findCurrent() const { return m_findCurrent; }
    void setFindCurrent(int current);
    int findMatchCount() const { return m_findMatchCount; }
    // The document position where match `index` starts, or -1.
    Q_INVOKABLE int findPosition(int index) const { return m_highlighter.position(index); }

    bool active() const { return m_active; }
    void setActive(bool active);

signals:
    void textDocumentChanged();
    void markdownChanged();
    void formulasChanged();
    void isDarkModeChanged();
    void isStreamingChanged();
    void rewritesCitationsChanged();
    void fontPixelSizeChanged();
    void isStrongChanged();
    void activeChanged();
    void built();
    void appended();
    void pieceChanged();
    void findQueryChanged();
    void findCurrentChanged();
    void findMatchCountChanged();

private:
    void rebuild();
    // Adds what the Markdown gained since the last build, when that is all
    // that changed; false when it needs a build.
    bool extend();
    QString source() const;
    // Formulas arrive one by one; one build takes them all.
    void scheduleRebuild();
    void highlight();

    QPointer<QQuickTextDocument> m_textDocument;
    QString m_markdown;
    QStringList m_formulas;
    bool m_rebuildScheduled = false;
    bool m_isDarkMode = false;
    bool m_isStreaming = false;
    bool m_rewritesCitations = true;
    int m_fontPixelSize = 16;
    bool m_isStrong = false;
    bool m_active = false;
    int m_buildCount = 0;
    int m_appendCount = 0;
    // While streaming: the text the document was built (or extended) from,
    // and what its parse met.
    QString m_builtSource;
    MarkdownDocumentBuilder::Trace m_trace;
    bool m_hasTrace = false;
    int m_piece = -1;
    QString m_findQuery;
    int m_findCurrent = -1;
    int m_findMatchCount = 0;
    FindHighlighter m_highlighter;
};

}  // namespace quorvel
