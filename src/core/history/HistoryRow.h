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
    // When it was last written in: its newest message's time (its creation
    // for one without messages). Rows are listed newest first by it.
    QDateTime updatedAt;
    int messageCount = 0;

    bool operator==(const HistoryRow&) const = default;
};

// {"id","title","titleState","createdAt","updatedAt","messages"}, the times
// as a message's timestamp is written (2026-12-14T07:41:29.123Z), for people
// and scripts to read; the records themselves keep their own date form.
void to_json(Json& j, const HistoryRow& row);

}  // namespace quorvel
