#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// A message's texts as a message view holds them, and what the view derives
// from them. The texts stay here, in C++: a QML string property holding an
// answer that grows on every refresh would copy it into the script engine's
// heap each time, and that heap is collected (every object of the screen
// marked) once enough such strings have been made. What the view shows
// (which content case, whether there is text or a footer) is derived here
// and notified only when it changes, so a refresh that only adds words
// re-evaluates nothing in the view but the text itself.
class MessageContentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY roleChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QString thoughts READ thoughts WRITE setThoughts NOTIFY thoughtsChanged)
    // The message list's contentChunks: the list itself, or maps.
    Q_PROPERTY(QVariant contentChunks READ contentChunks WRITE setContentChunks NOTIFY contentChunksChanged)
    Q_PROPERTY(bool hasThoughts READ hasThoughts WRITE setHasThoughts NOTIFY hasThoughtsChanged)
    Q_PROPERTY(bool isThinking READ isThinking WRITE setIsThinking NOTIFY isThinkingChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isLastMessage READ isLastMessage WRITE setIsLastMessage NOTIFY isLastMessageChanged)

    Q_PROPERTY(bool hasContent READ hasContent NOTIFY hasContentChanged)
    Q_PROPERTY(bool hasChunks READ hasChunks NOTIFY hasChunksChanged)
    // See MessageText::contentCase.
    Q_PROPERTY(QString contentCase READ contentCase NOTIFY contentCaseChanged)
    Q_PROPERTY(bool showsFooter READ showsFooter NOTIFY showsFooterChanged)
    // {found, closed, reasoning, remainder}: a "<think>" answer's reasoning,
    // whether "</think>" came, and the answer after it (see
    // MessageText::parsedContent).
    Q_PROPERTY(QVariantMap parsed READ parsed NOTIFY parsedChanged)

public:
    explicit MessageContentState(QObject* parent = nullptr);

    const QString& role() const { return m_role; }
    void setRole(const QString& role);
    const QString& content() const { return m_content; }
    void setContent(const QString& content);
    const QString& thoughts() const { return m_thoughts; }
    void setThoughts(const QString& thoughts);
    const QVariant& contentChunks() const { return m_contentChunks; }
    void setContentChunks(const QVariant& chunks);
    bool hasThoughts() const { return m_hasThoughts; }
    void setHasThoughts(bool has);
    bool isThinking() const { return m_isThinking; }
    void setIsThinking(bool thinking);
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    bool isLastMessage() const { return m_isLastMessage; }
    void setIsLastMessage(bool last);

    bool hasContent() const { return !m_content.isEmpty(); }
    bool hasChunks() const { return m_hasChunks; }
    const QString& contentCase() const { return m_contentCase; }
    bool showsFooter() const { return m_showsFooter; }
    QVariantMap parsed() const;

signals:
    void roleChanged();
    void contentChanged();
    void thoughtsChanged();
    void contentChunksChanged();
    void hasThoughtsChanged();
    void isThinkingChanged();
    void isLoadingChanged();
    void isLastMessageChanged();
    void hasContentChanged();
    void hasChunksChanged();
    void contentCaseChanged();
    void showsFooterChanged();
    void parsedChanged();

private:
    void derive();

    QString m_role = QStringLiteral("assistant");
    QString m_content;
    QString m_thoughts;
    QVariant m_contentChunks;
    bool m_hasThoughts = false;
    bool m_isThinking = false;
    bool m_isLoading = false;
    bool m_isLastMessage = false;

    bool m_hasChunks = false;
    QString m_contentCase = QStringLiteral("none");
    bool m_showsFooter = false;
    bool m_thinks = false;
    bool m_closed = false;
    QString m_reasoning;
    QString m_remainder;
};

}  // namespace quorvel
