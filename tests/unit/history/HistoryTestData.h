/*
 * Builders that make the history tests' conversations deterministic. Every timestamp is a fixed
 * base plus whole seconds, message ids follow the second they carry, and every chat uses the same
 * model. The shared fixtures cover rich content, long generated text with tables and formulas, and
 * a conversation with versions set aside, so round-trip equality checks reach every stored field.
 */
#pragma once

// Conversations for the saved-conversation tests.
#include "models/Chat.h"
#include "models/ChatVersions.h"

#include <QDateTime>
#include <QString>

namespace quorvel::historytest {

// Adds 250 milliseconds to every instant, so a store that dropped the sub-second part would fail
// the equality checks.
inline QDateTime at(qint64 secondsAfter2025)
{
    return QDateTime::fromMSecsSinceEpoch(1735689600000LL + secondsAfter2025 * 1000 + 250, Qt::UTC);
}

inline ModelType model()
{
    return ModelType{QStringLiteral("gpt-4.1"), QStringLiteral("GPT-4.1"), QStringLiteral("GPT-4.1"),
                     QStringLiteral("sparkle"), true};
}

// The id is m followed by the second, so message(role, text, 3) is m3. Two messages at the same
// second would share an id.
inline Message message(MessageRole role, const QString& content, qint64 second)
{
    Message m;
    m.id = QStringLiteral("m%1").arg(second);
    m.role = role;
    m.content = content;
    m.timestamp = at(second);
    return m;
}

// createdAt defaults to the base instant itself, while each message keeps its own time.
inline Chat chat(const QString& id, const QString& title, QList<Message> messages, qint64 second = 0)
{
    return Chat::make(id, title, std::move(messages), at(second), model());
}

// Every kind of content a conversation holds: attachments, reasoning,
// sources and citations, a fetched page, an answer that failed.
inline Chat richChat()
{
    Message ask = message(MessageRole::user, QStringLiteral("Compare these files, café style."), 1);
    // A text attachment with extracted content and a size, and an image carried as base64 text.
    // Both have finished processing.
    Attachment doc;
    doc.id = QStringLiteral("a1");
    doc.fileName = QStringLiteral("report.pdf");
    doc.mimeType = QStringLiteral("application/pdf");
    doc.textContent = QStringLiteral("Quarterly numbers");
    doc.fileSize = 1234;
    doc.processingState = AttachmentProcessingState::completed;
    Attachment photo;
    photo.id = QStringLiteral("a2");
    photo.type = AttachmentType::image;
    photo.fileName = QStringLiteral("photo.jpg");
    photo.base64 = QStringLiteral("aGVsbG8=");
    photo.processingState = AttachmentProcessingState::completed;
    ask.attachments = {doc, photo};

    // The citation link carries percent-encoded parentheses and spaces, and the source title holds
    // brackets. Stored text must therefore survive characters that markdown and URLs treat
    // specially.
    Message answer = message(MessageRole::assistant,
                             QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\nSee $E=mc^2$ and the source "
                                            "[1](#cite-1~https://example.com/a%28b%29~Example%20%28one%29)."),
                             2);
    answer.thoughts = QStringLiteral("First line of thought.\n\nSecond line.");
    answer.generationTimeSeconds = 3.5;
    WebSearchState search;
    search.query = QStringLiteral("files");
    search.status = WebSearchStatus::completed;
    search.sources = {
        {QStringLiteral("s1"), QStringLiteral("Example [one]"), QStringLiteral("https://example.com/a(b)")}};
    answer.webSearchState = search;
    answer.urlFetches = {{QStringLiteral("f1"), QStringLiteral("https://example.org/page"), URLFetchStatus::completed}};
    answer.annotations = QList<Annotation>{
        {QStringLiteral("url_citation"), {QStringLiteral("Other"), QStringLiteral("https://other.net/x"), 0, 5}}};

    Message again = message(MessageRole::user, QStringLiteral("And once more?"), 3);
    Message failed = message(MessageRole::assistant, QStringLiteral("Partial"), 4);
    // A failed answer that kept its partial text and is marked as a request error.
    failed.streamError = QStringLiteral("Request timed out. Please try again.");
    failed.isRequestError = true;
    return chat(QStringLiteral("8264999999999_rich"), QStringLiteral("Files compared"), {ask, answer, again, failed});
}

// A conversation of n messages of about 500 characters each, with tables and
// formulas among them; the same for the same seed.
inline Chat longChat(const QString& id, int n, int seed = 0)
{
    static const char* const words[] = {"model",  "table",  "value",  "query",  "index", "result", "number",
                                        "system", "answer", "search", "memory", "order", "report", "café"};
    QList<Message> messages;
    // The seed is mixed in with 32-bit wraparound and then stepped by a linear congruential
    // update. Words are picked from bits 16 and up, so the same seed always yields the same text.
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < n; ++i) {
        QString text;
        // Words of at most seven characters, space included, are added until the text reaches 450
        // characters. Each message therefore has 450 to 456 characters before any table or
        // formula.
        while (text.size() < 450) {
            state = state * 1664525u + 1013904223u;
            text += QString::fromUtf8(words[(state >> 16) % 14]) + u' ';
        }
        // Messages 1, 6, 11 and so on get a table, and messages 3, 10, 17 and so on get a display
        // formula. Even indices are user messages and odd ones are answers, each timed at the
        // second equal to its index.
        if (i % 5 == 1)
            text += QStringLiteral("\n\n| x | y |\n|---|---|\n| %1 | %2 |\n").arg(i).arg(seed);
        if (i % 7 == 3)
            text += QStringLiteral("\n\n$$\\int_0^%1 f(x)\\,dx$$\n").arg(i);
        messages.append(message(i % 2 ? MessageRole::assistant : MessageRole::user, text, i));
    }
    return chat(id, QStringLiteral("Conversation %1").arg(seed), messages);
}

// A conversation whose first answer was regenerated and whose second
// question was then edited: shown are m1, m3 (answer 2 of 2), m6 (question
// 2 of 2) and m7; m2 follows m1, m4 follows m3 and m5 follows m4 out of sight.
inline Chat versionedChat(const QString& id = QStringLiteral("8264999999997_v"))
{
    // Each answer carries its own model name, so a version set aside keeps the model that wrote
    // it.
    auto answer = [](const QString& text, qint64 second, const QString& model) {
        Message m = message(MessageRole::assistant, text, second);
        m.model = model;
        return m;
    };
    Chat c = chat(id, QStringLiteral("Tides"),
                  {message(MessageRole::user, QStringLiteral("How do tides work?"), 1),
                   answer(QStringLiteral("The moon pulls the sea."), 2, QStringLiteral("gpt-4.1"))});
    // Takes m2, at index 1, off the shown path before the regenerated m3 is appended after m1.
    ChatVersions::setAside(c, 1);
    c.messages.append(answer(QStringLiteral("The moon and the sun pull the sea."), 3, QStringLiteral("gpt-4o")));
    c.messages.append(message(MessageRole::user, QStringLiteral("And in lakes?"), 4));
    c.messages.append(answer(QStringLiteral("Lakes have tiny tides."), 5, QStringLiteral("gpt-4o")));
    // Index 2 is now m4, and it leaves the shown path together with m5 after it. That leaves three
    // set-aside messages: m2, m4 and m5.
    ChatVersions::setAside(c, 2);
    c.messages.append(message(MessageRole::user, QStringLiteral("And in harbours?"), 6));
    c.messages.append(answer(QStringLiteral("Harbours can make them larger."), 7, QStringLiteral("gpt-4o")));
    return c;
}

}  // namespace quorvel::historytest
