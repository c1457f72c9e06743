#pragma once

#include "models/Chat.h"

#include <QDateTime>
#include <QString>

namespace quorvel {

// What the conversation list shows of a saved conversation, read without its
// messages.
struct HistoryRow {
    QString id;
    QString title;
    Chat::TitleState titleState = Chat::TitleState::placeholder;
    QDateTime createdAt;
    // The time of the last stored change.
    QDateTime updatedAt;
    int messageCount = 0;

    bool operator==(const HistoryRow&) const = default;
};

// {"id","title","titleState","createdAt","updatedAt","messages"}, the times
// in the records' date form.
void to_json(Json& j, const HistoryRow& row);

}  // namespace quorvel
