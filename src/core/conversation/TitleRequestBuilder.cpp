/*
 * Builds the request that asks the title model for a title, from a conversation's first user
 * message, and cleans the model's answer. buildQuery calls inputText to shorten the message and
 * instructions for the fixed prompt; cleanTitle turns the streamed text into a title or nothing.
 * Every function is static.
 */
#include "conversation/TitleRequestBuilder.h"

#include <QStringList>

namespace quorvel {

using Query = CreateModelResponseQuery;

QString TitleRequestBuilder::instructions()
{
    return QStringLiteral("Generate a concise, descriptive title of minimum 2 words, maximum 5 words for the "
                          "following text. NEVER output markdown.");
}

QString TitleRequestBuilder::inputText(const QString& content)
{
    // Only the space character separates words; a text of a few megabytes
    // is walked once and only the first words are kept.
    QStringList words;
    qsizetype start = 0;
    const qsizetype size = content.size();
    while (start < size && words.size() < kMaxInputWords) {
        // Runs of spaces give empty slices, which are skipped: "a  b" yields the two words a and
        // b.
        qsizetype end = content.indexOf(u' ', start);
        if (end < 0)
            end = size;
        if (end > start)
            words << content.sliced(start, end - start);
        // Jumps over the separating space; at the text's end start becomes size + 1, which ends
        // the loop.
        start = end + 1;
    }
    return words.join(u' ');
}

std::optional<Query> TitleRequestBuilder::buildQuery(const QList<Message>& messages,
                                                     const std::optional<QString>& titleModelId, bool hasClient)
{
    const auto first =
        std::find_if(messages.begin(), messages.end(), [](const Message& m) { return m.role == MessageRole::user; });
    // Only the first user message counts: when it is empty no title is asked for, even if a later
    // user message has text.
    if (first == messages.end() || first->content.isEmpty() || !titleModelId || !hasClient)
        return std::nullopt;

    Query::EasyInputMessage item;
    item.role = Query::EasyInputMessage::Role::user;
    item.content = inputText(first->content);
    Query query;
    query.input = QList<Query::InputItem>{item};
    query.model = *titleModelId;
    query.instructions = instructions();
    query.maxOutputTokens = kMaxOutputTokens;
    query.stream = true;
    return query;
}

std::optional<QString> TitleRequestBuilder::cleanTitle(const QString& answer)
{
    QString title = answer.trimmed();
    // Every double quote is removed, inside the title as well as around it.
    title.remove(u'"');
    // Quotes around nothing but spaces leave a blank, which is no title.
    if (title.trimmed().isEmpty())
        return std::nullopt;
    return title;
}

}  // namespace quorvel
