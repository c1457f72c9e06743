#pragma once

#include "models/JsonCoding.h"
#include "models/Message.h"
#include "models/ModelType.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// One conversation.
struct Chat {
    enum class TitleState { placeholder, generated, manual };

    static inline const QString kPlaceholderTitle = QStringLiteral("Untitled");

    QString id;
    QString title;
    TitleState titleState = TitleState::placeholder;
    QList<Message> messages;
    bool hasActiveStream = false;
    QDateTime createdAt;
    ModelType modelType;
    std::optional<QString> language;
    // The service its requests go to; without one, the current service.
    std::optional<QString> serviceId;
    // Every message not on the shown path (`messages`), each naming the
    // message it follows: the versions edits and regenerations left. See
    // ChatVersions.
    QList<Message> otherVersions;
    // A conversation read back from the saved ones is listed before its
    // messages are read: until they are, this is how many it has. Never part
    // of the record.
    int storedMessageCount = 0;
    // Likewise, the time of its newest message until they are read. Never
    // part of the record.
    QDateTime storedLastActivity;

    // A conversation; without an explicit title state it is derived from the
    // title and messages.
    static Chat make(QString id, QString title, QList<Message> messages, QDateTime createdAt, ModelType modelType,
                     std::optional<QString> language = std::nullopt,
                     std::optional<TitleState> titleState = std::nullopt);

    bool isBlankChat() const { return messages.isEmpty() && storedMessageCount == 0; }
    // Listed from the saved conversations, its messages not read yet.
    bool needsLoading() const { return messages.isEmpty() && storedMessageCount > 0; }
    int messageCount() const { return messages.isEmpty() ? storedMessageCount : int(messages.size()); }
    bool needsGeneratedTitle() const { return titleState == TitleState::placeholder; }
    // When it was last written in: its newest message's time; without
    // messages, the stored one or else its creation.
    QDateTime lastActivity() const;

    // A new identifier for a conversation created at timestampMs (milliseconds
    // since 1970): ascending text order of identifiers is newest first.
    static QString generateReverseId(qint64 timestampMs);
    static TitleState deriveTitleState(const QString& title, qsizetype messageCount);
    static TitleState deriveTitleState(const QString& title, const QList<Message>& messages)
    {
        return deriveTitleState(title, messages.size());
    }

    bool operator==(const Chat& o) const = default;
};

QString toString(Chat::TitleState s);
std::optional<Chat::TitleState> titleStateFromString(const QString& s);

void to_json(Json& j, const Chat& c);
Chat decodeChat(const Json& j, const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace quorvel
