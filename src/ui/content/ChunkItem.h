#pragma once

#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The item a chunk view is made of (ChunkView.qml builds on it). Its text is
// a property of C++, written by the chunk list's model and handed to the
// Markdown views without passing through the script engine: the working
// chunk's text changes on every refresh of a streaming answer (see
// MessageContentState for why that matters).
class ChunkItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString chunkId READ chunkId WRITE setChunkId NOTIFY chunkIdChanged)
    // "paragraph", "codeBlock", "table", ...
    Q_PROPERTY(QString chunkType READ chunkType WRITE setChunkType NOTIFY chunkTypeChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(bool isComplete READ isComplete WRITE setIsComplete NOTIFY isCompleteChanged)
    // White space only (the blank line that opens the next block).
    Q_PROPERTY(bool isBlank READ isBlank NOTIFY isBlankChanged)
    // Far outside the window (see ViewportCuller): its drawing is hidden, its
    // size kept.
    Q_PROPERTY(bool culled READ culled WRITE setCulled NOTIFY culledChanged)
    // The text the view draws: the content, except that a working chunk far
    // outside the window takes its new words every kCulledRefreshMilliseconds
    // rather than on every refresh. Nobody sees it grow; only its height
    // (the list's length) follows, a little later. Shown again, or complete,
    // it draws its whole text at once.
    Q_PROPERTY(QString shownContent READ shownContent NOTIFY shownContentChanged)

public:
    explicit ChunkItem(QQuickItem* parent = nullptr);

    const QString& chunkId() const { return m_chunkId; }
    void setChunkId(const QString& id);
    const QString& chunkType() const { return m_chunkType; }
    void setChunkType(const QString& type);
    const QString& content() const { return m_content; }
    void setContent(const QString& content);
    bool isComplete() const { return m_isComplete; }
    void setIsComplete(bool complete);
    bool isBlank() const { return m_isBlank; }
    bool culled() const { return m_culled; }
    void setCulled(bool culled);
    const QString& shownContent() const { return m_shownContent; }

    static constexpr int kCulledRefreshMilliseconds = 500;

signals:
    void chunkIdChanged();
    void chunkTypeChanged();
    void contentChanged();
    void isCompleteChanged();
    void isBlankChanged();
    void culledChanged();
    void shownContentChanged();

private:
    void showContent();

    QString m_chunkId;
    QString m_chunkType = QStringLiteral("paragraph");
    QString m_content;
    bool m_isComplete = false;
    bool m_isBlank = true;
    bool m_culled = false;
    QString m_shownContent;
    QTimer m_culledRefresh;
};

}  // namespace quorvel
