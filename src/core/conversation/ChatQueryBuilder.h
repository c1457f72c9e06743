#pragma once

#include "client/CreateModelResponseQuery.h"
#include "models/Message.h"

#include <QList>
#include <QString>

namespace quorvel {

// Turns a conversation into one Responses request: the recent history
// window, documents and image descriptions flattened into text, images as
// data URLs for models that take them, the instructions and the optional web
// search tool. Stateless and without side effects.
class ChatQueryBuilder {
public:
    struct Arguments {
        QString modelId;
        QString systemPrompt;
        QString rules;
        QList<Message> conversationMessages;  // oldest first
        int maxMessages = 0;
        bool stream = false;
        bool webSearchEnabled = false;
        bool isMultimodal = false;
    };

    static CreateModelResponseQuery buildQuery(const Arguments& arguments);
    static CreateModelResponseQuery buildQuery(const QString& modelId, const QString& systemPrompt,
                                               const QString& rules, const QList<Message>& conversationMessages,
                                               int maxMessages, bool stream, bool webSearchEnabled, bool isMultimodal);
};

}  // namespace quorvel
