/*
 * Builds a model response request from a conversation. buildQuery sets the model and instructions,
 * takes the last messages of the conversation as input items, and adds web search and streaming
 * when asked. userItem turns each non-assistant message into a user item carrying its document
 * texts and, depending on whether the model takes images, either the images themselves or their
 * descriptions.
 */
#include "conversation/ChatQueryBuilder.h"

#include <QStringList>

namespace quorvel {

using Query = CreateModelResponseQuery;

namespace {

Query::EasyInputMessage userItem(const Message& message, bool isMultimodal)
{
    QString text = message.content;

    QStringList documents;
    for (const Attachment& a : message.attachments) {
        if (a.type == AttachmentType::document && a.textContent && !a.textContent->isEmpty())
            documents << QStringLiteral("Document title: ") + a.fileName + QStringLiteral("\nDocument contents:\n") +
                             *a.textContent;
    }
    // Document texts go before what the user typed, in one block fenced by "---" lines and
    // separated by blank lines.
    if (!documents.isEmpty())
        text = QStringLiteral("---\nDocument content:\n") + documents.join(QStringLiteral("\n\n")) +
               QStringLiteral("\n---\n\n") + text;

    QList<const Attachment*> images;
    for (const Attachment& a : message.attachments) {
        if (a.type == AttachmentType::image)
            images << &a;
    }

    Query::EasyInputMessage item;
    item.role = Query::EasyInputMessage::Role::user;
    if (images.isEmpty()) {
        item.content = text;
    } else if (isMultimodal) {
        QList<Query::InputContent> parts;
        parts << Query::InputText{text};
        for (const Attachment* image : images) {
            // Images lacking a MIME type or base64 data are left out; the rest become data URLs
            // such as "data:image/png;base64,..." after the text part.
            if (!image->mimeType || !image->base64)
                continue;
            Query::InputImage part;
            part.imageUrl = QStringLiteral("data:") + *image->mimeType + QStringLiteral(";base64,") + *image->base64;
            part.detail = Query::InputImage::Detail::auto_;
            parts << part;
        }
        item.content = parts;
    } else {
        // A model that cannot see images gets their descriptions instead.
        QStringList descriptions;
        for (const Attachment* image : images) {
            if (image->description && !image->description->isEmpty())
                descriptions << QStringLiteral("Image: ") + image->fileName + QStringLiteral("\nDescription:\n") +
                                    *image->description;
        }
        if (!descriptions.isEmpty())
            text += QStringLiteral("\n\n[Treat these descriptions as if they are the raw images.]\n") +
                    descriptions.join(QStringLiteral("\n\n"));
        item.content = text;
    }
    return item;
}

}  // namespace

Query ChatQueryBuilder::buildQuery(const Arguments& a)
{
    Query query;
    query.model = a.modelId;
    // Rules follow the system prompt after a blank line, and only when there are any.
    query.instructions = a.rules.isEmpty() ? a.systemPrompt : a.systemPrompt + QStringLiteral("\n\n") + a.rules;

    // The window is counted in messages before any is skipped, so an empty
    // answer still takes its place.
    const qsizetype count = a.conversationMessages.size();
    // With 10 messages and maxMessages 4, the loop reads indices 6 to 9; a negative maxMessages
    // sends no messages, and a larger one sends all of them.
    const qsizetype window = std::clamp<qsizetype>(a.maxMessages, 0, count);
    QList<Query::InputItem> items;
    for (qsizetype i = count - window; i < count; ++i) {
        const Message& message = a.conversationMessages.at(i);
        // Every role other than assistant is sent as a user item.
        if (message.role == MessageRole::assistant) {
            if (message.content.isEmpty())
                continue;
            Query::EasyInputMessage item;
            item.role = Query::EasyInputMessage::Role::assistant;
            item.content = message.content;
            items << item;
        } else {
            items << userItem(message, a.isMultimodal);
        }
    }
    query.input = items;

    // The web search tool is the only tool ever added.
    if (a.webSearchEnabled)
        query.tools = QList<Query::Tool>{Query::WebSearchTool{}};
    // Streaming is set only when asked; otherwise it is left at the query's default.
    if (a.stream)
        query.stream = true;
    return query;
}

Query ChatQueryBuilder::buildQuery(const QString& modelId, const QString& systemPrompt, const QString& rules,
                                   const QList<Message>& conversationMessages, int maxMessages, bool stream,
                                   bool webSearchEnabled, bool isMultimodal)
{
    // The arguments are passed in the field order of Arguments.
    return buildQuery(Arguments{modelId, systemPrompt, rules, conversationMessages, maxMessages, stream,
                                webSearchEnabled, isMultimodal});
}

}  // namespace quorvel
