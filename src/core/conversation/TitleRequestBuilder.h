#pragma once

#include "client/CreateModelResponseQuery.h"
#include "models/Message.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The small request that asks the title model for a conversation title, and
// the cleaning of its answer.
class TitleRequestBuilder {
public:
    static constexpr int kMaxInputWords = 100;
    static constexpr qint64 kMaxOutputTokens = 50;
    static QString instructions();

    // The request for a conversation's messages, or nullopt when no title is
    // asked for: no user message, an empty first user message, no title model
    // or no client.
    static std::optional<CreateModelResponseQuery>
    buildQuery(const QList<Message>& messages, const std::optional<QString>& titleModelId, bool hasClient);
    // The first words of the text, split at spaces only, joined by single spaces.
    static QString inputText(const QString& content);
    // The streamed answer made into a title: trimmed, double quotes removed;
    // nullopt when nothing but white space is left.
    static std::optional<QString> cleanTitle(const QString& answer);
};

}  // namespace quorvel
