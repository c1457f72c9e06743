#pragma once

#include "models/Annotation.h"
#include "models/Attachment.h"
#include "models/ContentChunk.h"
#include "models/JsonCoding.h"
#include "models/ThinkingChunk.h"
#include "models/URLFetchState.h"
#include "models/WebSearchState.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

enum class MessageRole { user, assistant };

QString toString(MessageRole r);
std::optional<MessageRole> messageRoleFromString(const QString& s);

// Why an answer ended before the model finished it: the user stopped it, or
// the app went away while it was arriving (a crash or a quit) and it was read
// back as it was last saved.
enum class MessageEndReason { stopped, interrupted };

QString toString(MessageEndReason r);
std::optional<MessageEndReason> messageEndReasonFromString(const QString& s);
// What a reader is told under such an answer: "Stopped" or "Interrupted".
QString endReasonLine(MessageEndReason r);

// One message of a conversation.
struct Message {
    QString id = jsoncoding::newLowercaseUuid();
    MessageRole role = MessageRole::user;
    QString content;
    std::optional<QString> thoughts;
    bool isThinking = false;
    QDateTime timestamp;
    bool isCollapsed = true;
    bool isStreaming = false;
    std::optional<QString> streamError;
    bool isRequestError = false;
    std::optional<double> generationTimeSeconds;
    QList<ContentChunk> contentChunks;
    QList<ThinkingChunk> thinkingChunks;
    std::optional<WebSearchState> webSearchState;
    QList<URLFetchState> urlFetches;
    QList<Attachment> attachments;
    std::optional<QList<Annotation>> annotations;
    // The model that wrote an answer (its id); absent for user messages and
    // for answers kept before it was recorded.
    std::optional<QString> model;
    // Absent for an answer the model finished (and for every user message).
    std::optional<MessageEndReason> endReason;
    // The message this one follows, for a version that is not shown (see
    // ChatVersions); absent on the shown path, where the order says it.
    std::optional<QString> parentId;

    // A user message this long is shown as a compact long-message item.
    static constexpr int kAttachmentDisplayCharacters = 1200;
    bool shouldDisplayAsAttachment() const;

    bool operator==(const Message&) const = default;
};

// Lets the completed chunks of a finished message keep their texts as ranges
// of its `content` wherever they stand there in order, so that a long
// conversation does not hold each answer's text twice. Nothing read through
// the chunks changes.
void shareChunkTextsWithContent(Message& m);

// The number of user-perceived characters (grapheme clusters) of a text.
qsizetype characterCount(const QString& text);

// Where the first n user-perceived characters of a text end, in UTF-16
// units: the text's length when it has fewer. It reads the text only about
// as far as those characters go, where counting them all reads (and analyses)
// the whole of it: a pasted megabyte took milliseconds and a megabyte of
// scratch memory for each question of "at least 1,200 characters?".
qsizetype endOfCharacters(QStringView text, qsizetype n);
// Whether a text has at least n user-perceived characters (as far as above).
bool hasAtLeastCharacters(QStringView text, qsizetype n);

void to_json(Json& j, const Message& m);
// Decodes a message; a bad timestamp never rejects it (the current time of
// now is used), a missing id gets a fresh one.
Message decodeMessage(const Json& j, const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace quorvel
