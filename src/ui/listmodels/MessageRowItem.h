#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class MessageContentState;

// The item a row of the message list is made of (MessageRow.qml builds on
// it): the roles that grow while an answer streams are properties of C++
// here, written by the list's model without passing through the script
// engine (see MessageContentState), and handed on the same way.
class MessageRowItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(QString thoughts READ thoughts WRITE setThoughts NOTIFY thoughtsChanged REQUIRED)
    Q_PROPERTY(QVariant contentChunks READ contentChunks WRITE setContentChunks NOTIFY contentChunksChanged REQUIRED)
    // The message view's state, handed the three texts here, in C++: a QML
    // binding would carry the whole answer through the script engine on
    // every refresh (see MessageContentState).
    Q_PROPERTY(MessageContentState* contentState READ contentState WRITE setContentState NOTIFY contentStateChanged)

public:
    explicit MessageRowItem(QQuickItem* parent = nullptr);

    const QString& content() const { return m_content; }
    void setContent(const QString& content);
    const QString& thoughts() const { return m_thoughts; }
    void setThoughts(const QString& thoughts);
    const QVariant& contentChunks() const { return m_contentChunks; }
    void setContentChunks(const QVariant& chunks);
    MessageContentState* contentState() const;
    void setContentState(MessageContentState* state);

signals:
    void contentChanged();
    void thoughtsChanged();
    void contentChunksChanged();
    void contentStateChanged();

private:
    QPointer<MessageContentState> m_state;
    QString m_content;
    QString m_thoughts;
    QVariant m_contentChunks;
};

}  // namespace quorvel
