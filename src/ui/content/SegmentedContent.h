#pragma once

#include "content/ContentSegment.h"

#include <QAbstractListModel>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorvel {

class MarkdownRenderCache;

// The segments of one message text for the message body view. While the text
// streams it holds nothing, so the view draws the whole text as Markdown and
// the segmenter and the cache are left alone. Once final, the segments come
// from the render cache or are made (and cached) here.
//
// The rows are what the view draws, not the segments one by one: each run of
// Markdown and inline formulas is one Markdown row in which every formula is
// a placeholder character (see InlineObjectSource), so formulas flow inside
// their sentences; display formulas and tables are rows of their own.
class SegmentedContent : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming WRITE setIsStreaming NOTIFY isStreamingChanged)
    Q_PROPERTY(bool hasSegments READ hasSegments NOTIFY hasSegmentsChanged)
    // The final text is one run of Markdown without formulas, the text as it
    // is: the view that drew it while it streamed draws it as well, so a
    // completed paragraph keeps that view rather than making another.
    Q_PROPERTY(bool isPlainMarkdown READ isPlainMarkdown NOTIFY isPlainMarkdownChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, KindRole, TextRole, IsDisplayRole, TableRole, FormulasRole };

    explicit SegmentedContent(QObject* parent = nullptr);

    const QString& content() const { return m_content; }
    void setContent(const QString& content);
    bool isStreaming() const { return m_isStreaming; }
    void setIsStreaming(bool streaming);
    bool hasSegments() const { return m_hasSegments; }
    bool isPlainMarkdown() const { return m_isPlainMarkdown; }
    const ContentSegments& segments() const { return m_segments; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

    // Segmentation and cache are replaceable for tests and benchmarks.
    using Segmenter = std::function<ContentSegments(const QString&)>;
    void setSegmenter(Segmenter segmenter) { m_segmenter = std::move(segmenter); }
    void setCache(MarkdownRenderCache* cache) { m_cache = cache; }

    // One row of the view: a run of Markdown with its inline formulas, a
    // display formula or a table. Its id is its first segment's.
    struct Row {
        QString id;
        SegmentKind::Kind kind = SegmentKind::Kind::markdown;
        QString text;
        bool isDisplay = false;
        ParsedTable table;
        QStringList formulas;
    };
    static QList<Row> rowsOf(const ContentSegments& segments);

    // A table as QML reads it: {headers: [...], alignments: ["leading"...], rows: [[...]]}.
    static QVariantMap tableToVariant(const ParsedTable& table);

signals:
    void contentChanged();
    void isStreamingChanged();
    void hasSegmentsChanged();
    void isPlainMarkdownChanged();

private:
    void update();
    void setSegments(ContentSegments segments, bool present);

    QString m_content;
    bool m_isStreaming = false;
    bool m_complete = false;
    bool m_hasSegments = false;
    bool m_isPlainMarkdown = false;
    QString m_segmentsKey;
    ContentSegments m_segments;
    QList<Row> m_rows;
    Segmenter m_segmenter;
    MarkdownRenderCache* m_cache = nullptr;
};

}  // namespace quorvel
