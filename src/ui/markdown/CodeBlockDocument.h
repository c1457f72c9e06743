/*
 * Declares the QML element that fills one code block's TextEdit. Every property but the find ones
 * shares inputChanged, so QML has one notifier for all inputs, while findQuery, findCurrent and
 * findMatchCount share findChanged. The match count and positions are read straight from the owned
 * FindHighlighter, so they reflect its last apply.
 */
#pragma once

#include "find/FindHighlighter.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Puts the lines of one code block into a TextEdit's document, coloured as
// code blocks are in Markdown (plainly while the answer streams), and marks
// the matches of `findQuery`. Activated once the TextEdit has completed, as
// MarkdownDocument is.
class CodeBlockDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY inputChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY inputChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY inputChanged)
    Q_PROPERTY(bool isDarkMode READ isDarkMode WRITE setIsDarkMode NOTIFY inputChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming WRITE setIsStreaming NOTIFY inputChanged)
    // The body text size the code's monospace size follows.
    Q_PROPERTY(int fontPixelSize READ fontPixelSize WRITE setFontPixelSize NOTIFY inputChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY inputChanged)
    Q_PROPERTY(int buildCount READ buildCount NOTIFY built)
    Q_PROPERTY(QString findQuery READ findQuery WRITE setFindQuery NOTIFY findChanged)
    Q_PROPERTY(int findCurrent READ findCurrent WRITE setFindCurrent NOTIFY findChanged)
    Q_PROPERTY(int findMatchCount READ findMatchCount NOTIFY findChanged)

public:
    explicit CodeBlockDocument(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    const QString& code() const { return m_code; }
    void setCode(const QString& code);
    const QString& language() const { return m_language; }
    void setLanguage(const QString& language);
    bool isDarkMode() const { return m_isDarkMode; }
    void setIsDarkMode(bool dark);
    bool isStreaming() const { return m_isStreaming; }
    void setIsStreaming(bool streaming);
    int fontPixelSize() const { return m_fontPixelSize; }
    void setFontPixelSize(int size);
    bool active() const { return m_active; }
    void setActive(bool active);
    int buildCount() const { return m_buildCount; }

    const QString& findQuery() const { return m_findQuery; }
    void setFindQuery(const QString& query);
    int findCurrent() const { return m_findCurrent; }
    void setFindCurrent(int current);
    // Read from the highlighter, so it changes only when highlight runs.
    int findMatchCount() const { return m_highlighter.count(); }
    // Gives the highlighter's position for match `index` from its last apply.
    Q_INVOKABLE int findPosition(int index) const { return m_highlighter.position(index); }

signals:
    void inputChanged();
    void built();
    void findChanged();

private:
    template <typename T> void set(T& field, const T& value);
    void rebuild();
    void highlight();

    // A QPointer, so a TextEdit destroyed first leaves this null and rebuild returns early instead
    // of using it.
    QPointer<QQuickTextDocument> m_textDocument;
    QString m_code;
    QString m_language;
    bool m_isDarkMode = false;
    bool m_isStreaming = false;
    // Used until QML binds a size; the setter keeps it within 1..512.
    int m_fontPixelSize = 16;
    // False until QML sets it; rebuild and highlight do nothing while it is false.
    bool m_active = false;
    int m_buildCount = 0;
    QString m_findQuery;
    // -1 until QML sets a current match; passed to the highlighter as it is.
    int m_findCurrent = -1;
    FindHighlighter m_highlighter;
};

}  // namespace quorvel
