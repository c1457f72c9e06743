/*
 * Builds one fixed, reproducible saved history for the history benchmarks. A seeded linear
 * congruential Random drives sentence and messageText, and conversation uses them to build chats
 * whose text, ids and times follow from the conversation number alone. savedHistory serialises
 * 1,000 chats of 50 messages, one 1,000-message chat and one 50-message chat with 49 extra
 * versions of its last answer, as JSON lines. It also keeps their ids newest first and totals the
 * text size. writeSavedHistory feeds those lines to HistoryImport and succeeds only if all 1,002
 * records were imported.
 */
#pragma once

// The long saved history the history benches share: 1,000 conversations of
// 50 messages of about 500 characters (about 25 MB of text), with tables,
// formulas, lists and code among them, and one of 1,000 messages; the same
// for every run.
#include "history/HistoryDatabase.h"
#include "history/HistoryImport.h"
#include "models/Chat.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quorvel::bench::history {

constexpr int kConversations = 1000;
constexpr int kMessages = 50;

// The accented words add multi-byte UTF-8 to the text. A word listed twice, such as "ticket", is
// drawn twice as often.
const char* const kWords[] = {
    "the",       "model",    "returns",    "a",         "table",       "of",        "values",   "for",       "each",
    "query",     "and",      "index",      "with",      "results",     "ordered",   "by",       "relevance", "while",
    "memory",    "stays",    "bounded",    "when",      "answers",     "grow",      "long",     "streaming", "keeps",
    "its",       "state",    "between",    "requests",  "so",          "that",      "search",   "finds",     "every",
    "word",      "café",     "naïve",      "résumé",    "function",    "parameter", "variable", "estimate",  "bound",
    "proof",     "lemma",    "theorem",    "example",   "consider",    "therefore", "because",  "however",   "data",
    "set",       "report",   "numbers",    "quarterly", "revenue",     "growth",    "customer", "support",   "ticket",
    "network",   "latency",  "throughput", "database",  "transaction", "commit",    "rollback", "schema",    "column",
    "row",       "key",      "compile",    "build",     "test",        "release",   "version",  "change",    "document",
    "paragraph", "sentence", "language",   "grammar",   "translate",   "recipe",    "flour",    "sugar",     "oven",
    "minutes",   "travel",   "train",      "station",   "ticket",      "museum",
};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

struct Random {
    quint32 state;
    quint32 next()
    {
        // Unsigned overflow makes this step modulo 2^32. Shifting out the low 8 bits drops the
        // bits with the shortest cycles and leaves values below 2^24.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

inline QString sentence(Random& r, int words)
{
    QString s;
    for (int i = 0; i < words; ++i) {
        QString w = QString::fromUtf8(kWords[r.next() % kWordCount]);
        if (i == 0)
            w[0] = w[0].toUpper();
        s += w;
        // Every word is followed by a space and the last by ". ", so sentences can be concatenated
        // directly and each one ends with a trailing space.
        s += i + 1 < words ? QStringLiteral(" ") : QStringLiteral(". ");
    }
    return s;
}

// About 500 characters of Markdown: prose, and now and then a table, a
// formula, a list or code.
inline QString messageText(Random& r, int index)
{
    QString text = sentence(r, 12) + sentence(r, 9) + QStringLiteral("\n\n");
    // Cases by index % 6: 1 adds a table, 3 a formula, 4 a list and 5 code, while 0 and 2 stay
    // plain prose.
    switch (index % 6) {
    case 1:
        // The draws happen in the order word, number, word, word, number. Changing that order
        // changes every later message in the conversation.
        text += QStringLiteral("| Item | Value | Note |\n|:--|--:|:-:|\n| %1 | %2 | %3 |\n| %4 | %5 | ok |\n\n")
                    .arg(QString::fromUtf8(kWords[r.next() % kWordCount]))
                    .arg(r.next() % 1000)
                    .arg(QString::fromUtf8(kWords[r.next() % kWordCount]))
                    .arg(QString::fromUtf8(kWords[r.next() % kWordCount]))
                    .arg(r.next() % 1000);
        break;
    case 3: text += QStringLiteral("$$\\sum_{k=1}^{%1} \\frac{1}{k^2} < \\frac{\\pi^2}{6}$$\n\n").arg(index); break;
    case 4: text += QStringLiteral("- %1\n- %2\n\n").arg(sentence(r, 5), sentence(r, 6)); break;
    case 5: text += QStringLiteral("```python\ndef f(x):\n    return x * %1\n```\n\n").arg(index); break;
    default: break;
    }
    // Pads with 8-word sentences until at least 480 characters, so each message ends at most one
    // sentence past 480.
    while (text.size() < 480)
        text += sentence(r, 8);
    return text;
}

inline ModelType model()
{
    return ModelType{QStringLiteral("gpt-4.1"), QStringLiteral("GPT-4.1"), QStringLiteral("GPT-4.1"),
                     QStringLiteral("sparkle"), true};
}

inline Chat conversation(int n, int messages)
{
    // Multiplying n gives neighbouring conversations distinct seeds, and the same n always
    // rebuilds the same conversation.
    Random r{quint32(n) * 2654435761u + 7};
    // Conversations are one hour apart, so n=2 starts 7,200,000 ms after the base. Messages follow
    // one minute apart, and with 50 of them the last falls 49 minutes in, before the next
    // conversation starts.
    const qint64 created = 1'700'000'000'000LL + qint64(n) * 3'600'000;
    QList<Message> list;
    list.reserve(messages);
    for (int i = 0; i < messages; ++i) {
        Message m;
        m.id = QStringLiteral("m%1-%2").arg(n).arg(i);
        m.role = i % 2 ? MessageRole::assistant : MessageRole::user;
        m.content = messageText(r, i);
        m.timestamp = QDateTime::fromMSecsSinceEpoch(created + i * 60'000, Qt::UTC);
        list.append(m);
    }
    // The title is drawn after the messages, so it depends on r's state after them. trimmed drops
    // the trailing space from sentence.
    return Chat::make(Chat::generateReverseId(created), sentence(r, 4).trimmed(), list,
                      QDateTime::fromMSecsSinceEpoch(created, Qt::UTC), model());
}

// The conversations as import takes them, one record per line; the id of
// the one in the middle (50 messages) and of the 1,000-message one.
struct SavedHistory {
    QByteArray lines;
    // Newest first, as the app lists them.
    QStringList ids;
    // Sums the UTF-8 bytes of message content for the 1,000 regular conversations only. The two
    // extra conversations are not counted.
    qint64 textBytes = 0;
    QString conversation50;
    QString conversation1000;
    // 50 messages whose last answer has 49 other versions.
    QString conversation50Versions;
};

inline SavedHistory savedHistory()
{
    SavedHistory h;
    for (int n = 0; n < kConversations; ++n) {
        const Chat c = conversation(n, kMessages);
        for (const Message& m : c.messages)
            h.textBytes += m.content.toUtf8().size();
        h.lines += QByteArray::fromStdString(Json(c).dump()) + '\n';
        // Creation time rises with n, so prepending keeps ids newest first. The two extra
        // conversations are prepended later and therefore lead the list.
        h.ids.prepend(c.id);
        if (n == kConversations / 2)
            h.conversation50 = c.id;
    }
    // The numbers kConversations and kConversations + 1 continue the sequence, so the extra
    // conversations get distinct ids and the latest times.
    const Chat huge = conversation(kConversations, 1000);
    h.conversation1000 = huge.id;
    h.ids.prepend(huge.id);
    h.lines += QByteArray::fromStdString(Json(huge).dump()) + '\n';

    Chat versioned = conversation(kConversations + 1, kMessages);
    // The versions use their own fixed seed, separate from the conversation's generator.
    Random r{12345};
    for (int v = 0; v < 49; ++v) {
        Message m = versioned.messages.last();
        m.id = QStringLiteral("v%1").arg(v);
        m.content = messageText(r, kMessages - 1);
        // v=0 is placed 49 minutes before the kept answer and v=48 one minute before it, so every
        // other version is older. All of them share the last answer's parent, the message just
        // before it.
        m.timestamp = m.timestamp.addSecs(-60 * (49 - v));
        m.parentId = versioned.messages[kMessages - 2].id;
        versioned.otherVersions.append(m);
    }
    h.conversation50Versions = versioned.id;
    h.ids.prepend(versioned.id);
    h.lines += QByteArray::fromStdString(Json(versioned).dump()) + '\n';
    return h;
}

// Writes the history into a new store at path; false when it could not.
inline bool writeSavedHistory(const QString& path, const SavedHistory& h)
{
    HistoryDatabase db(path);
    if (!db.open().ok())
        return false;
    // The expected count of 1,002 is the 1,000 regular records plus the long and the versioned
    // ones. Any shortfall counts as a failed write.
    return HistoryImport::run(db, h.lines).imported == kConversations + 2;
}

}  // namespace quorvel::bench::history
