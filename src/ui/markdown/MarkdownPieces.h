#pragma once

#include "listmodels/SyncedListModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

struct MarkdownPieceRow {
    int piece = -1;  // -1: the whole text, which has no code block
    bool isCode = false;
    QString language;
    QString code;
    qreal indent = 0;
    bool operator==(const MarkdownPieceRow&) const = default;
};

// What a Markdown view draws, in order: its text pieces (each a document of
// its own, see MarkdownDocumentBuilder::outline) and its code blocks, each a
// view with a header and lines that scroll sideways. A text without code
// blocks is one row, the whole text. While a text streams the rows follow it
// by row changes: a growing code block changes its row, a new block adds one.
class MarkdownPieces : public SyncedListModel<MarkdownPieceRow> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    // As the documents are given it (citation links rewritten or not).
    Q_PROPERTY(bool rewritesCitations READ rewritesCitations WRITE setRewritesCitations NOTIFY markdownChanged)
    Q_PROPERTY(int fontPixelSize READ fontPixelSize WRITE setFontPixelSize NOTIFY fontPixelSizeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The room a paragraph leaves below its last line's text (its lines are
    // taller than their text): a code block leaves as much below itself, so
    // that the gap after it is the gap after any paragraph.
    Q_PROPERTY(qreal paragraphTrailingSpace READ paragraphTrailingSpace NOTIFY fontPixelSizeChanged)

public:
    enum Role { PieceRole = Qt::UserRole + 1, KindRole, LanguageRole, CodeRole, IndentRole };

    explicit MarkdownPieces(QObject* parent = nullptr);

    const QString& markdown() const { return m_markdown; }
    void setMarkdown(const QString& markdown);
    bool rewritesCitations() const { return m_rewritesCitations; }
    void setRewritesCitations(bool rewrite);
    int fontPixelSize() const { return m_fontPixelSize; }
    void setFontPixelSize(int size);
    int count() const { return rowCount(); }
    qreal paragraphTrailingSpace() const;

    static QList<MarkdownPieceRow> rowsOf(const QString& source, int fontPixelSize);
    static constexpr qsizetype kMaxCodeBlocks = 100;
    static qreal paragraphTrailingSpace(int fontPixelSize);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void markdownChanged();
    void fontPixelSizeChanged();
    void countChanged();

private:
    void update();

    QString m_markdown;
    bool m_rewritesCitations = true;
    int m_fontPixelSize = 16;
};

}  // namespace quorvel
