#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The texts a message view derives from its message: the inline reasoning
// split, the thoughts and response the sheets and copy actions use, the long
// message card's word count and preview, which content case applies, the
// kind of an error sentence, and where a tapped link leads. Every prefix and
// containment test is exact and case-sensitive.
class MessageText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // A user message this long or longer is shown as the long-message card.
    static constexpr int kLongMessageCharacters = 1200;
    static constexpr int kPreviewCharacters = 180;

    struct ThinkSplit {
        bool found = false;
        QString reasoning;
        QString remainder;
    };
    // Only for content starting with "<think>": the text up to the first
    // "</think>" and what follows it (nothing while the reasoning streams).
    static ThinkSplit splitThink(const QString& content);
    // {found, reasoning, remainder} for the views.
    Q_INVOKABLE static QVariantMap parsedContent(const QString& content);

    Q_INVOKABLE static QString thoughtsContent(bool hasThoughts, const QString& thoughts, const QString& content);
    Q_INVOKABLE static QString responseContent(bool hasThoughts, const QString& content);
    Q_INVOKABLE static QString fullRawContent(bool hasThoughts, const QString& thoughts, const QString& content);

    Q_INVOKABLE static bool isLongMessage(const QString& content);
    Q_INVOKABLE static int wordCount(const QString& content);
    Q_INVOKABLE static QString longMessagePreview(const QString& content);

    // Which content block a message view shows, the first that applies:
    // "waiting", "reasoning", "inlineReasoning", "longMessage", "plain" or "none".
    Q_INVOKABLE static QString contentCase(bool isUser, const QString& content, bool hasThoughts, bool isThinking,
                                           bool isLoading, bool isLastMessage);
    // How many chunks an answer's contentChunks value holds.
    Q_INVOKABLE static int chunkCount(const QVariant& chunks);
    // Whether an answer shows its footer (copy, regenerate, sources).
    Q_INVOKABLE static bool showsFooter(const QString& content, bool hasThoughts, bool isLoading, bool isLastMessage);

    // An error sentence about the network: "internet connection", "network",
    // "connection was lost" or "unable to connect", in any case.
    Q_INVOKABLE static bool isConnectionError(const QString& errorMessage);

    // Where a tapped link leads: a "cite:" link's encoded address between its
    // first two tildes (empty when malformed), any other link itself.
    Q_INVOKABLE static QString linkTarget(const QString& link);

    // "Thought for 2.3s", or the fallback when there is no time.
    Q_INVOKABLE static QString thoughtForText(const QVariant& seconds, const QString& fallback);
    // A line of Markdown as the text it shows: emphasis, code and strike
    // marks, heading, quote and list markers and link syntax removed. For
    // one-line previews, which may begin or end inside a span.
    Q_INVOKABLE static QString plainLine(const QString& markdown);
    // The shown text of the current conversation's last answer, or "".
    Q_INVOKABLE static QString lastAnswerText(QObject* controller);
};

}  // namespace quorvel
