#pragma once

// Sample conversations and answers the benchmarks share, so that figures of
// different programs are about the same content.
#include "models/Chat.h"

#include <QDateTime>
#include <QString>

namespace quorvel::bench {

// A conversation of short questions and answers of the usual kinds
// (paragraph and list, code block, table), in turn, of the service given
// (where its next messages go).
inline Chat sampleConversation(int messages, const QString& serviceId)
{
    Chat chat;
    chat.serviceId = serviceId;
    chat.id = QStringLiteral("8264999999999_bench");
    chat.title = QStringLiteral("Bench");
    chat.titleState = Chat::TitleState::manual;
    const QString kinds[] = {
        QStringLiteral("A short question about item %1?"),
        QStringLiteral("Here is a paragraph about item %1 with **bold**, *emphasis* and `code`. It goes on for a "
                       "while so that it wraps over a few lines on a phone screen, as answers do.\n\n- one\n- two\n"),
        QStringLiteral("Code for item %1:\n\n```python\ndef item():\n    return %1\n```\n"),
        QStringLiteral("A table for item %1:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n"),
    };
    for (int i = 0; i < messages; ++i) {
        Message m;
        m.role = i % 2 == 0 ? MessageRole::user : MessageRole::assistant;
        m.content = kinds[i % 2 == 0 ? 0 : 1 + (i / 2) % 3].arg(i);
        m.timestamp = QDateTime::currentDateTimeUtc();
        chat.messages.append(m);
    }
    return chat;
}

// Like the demo's long answers, with more kinds of blocks: headings,
// paragraphs with spans and links, numbered and nested lists, code blocks,
// quotes and, when asked, tables; repeated until the answer has the size
// asked for.
inline QString longMarkdownAnswer(int kilobytes, bool withTables)
{
    QString out;
    int section = 0;
    while (out.toUtf8().size() < kilobytes * 1024) {
        ++section;
        out += QStringLiteral("## Section %1\n\n").arg(section);
        out += QStringLiteral("This paragraph opens section %1. It has **strong** and *emphasised* words, "
                              "`inline code` and a [link](https://www.example.org/%1), and it runs long "
                              "enough to wrap over several lines on a phone.\n\n")
                   .arg(section);
        out += QStringLiteral("1. The first step, explained in a sentence or two so the item wraps.\n"
                              "2. The second step, with a nested list:\n"
                              "   - one detail\n"
                              "   - another detail\n"
                              "3. The last step.\n\n");
        if (section % 2 == 0)
            out += QStringLiteral("```python\ndef step_%1(values):\n    # keep the even ones\n"
                                  "    return [v * 2 for v in values if v % 2 == 0]\n```\n\n")
                       .arg(section);
        if (withTables && section % 5 == 0)
            out += QStringLiteral("| Method | Cost | Notes |\n|:--|--:|:-:|\n| direct | %1 | fast |\n"
                                  "| cached | 3 | *warm* |\n| remote | 120 | `slow` |\n\n")
                       .arg(section);
        out += QStringLiteral("> A remark in a quote, before the closing paragraph.\n\n"
                              "The section closes with a plain paragraph that sums up what was said, "
                              "again long enough to take a few lines.\n\n");
    }
    return out;
}

// A document as a user pastes it: paragraphs of prose between short lines
// (headings, list items, a log or code excerpt now and then), plain text,
// until it has the size asked for.
inline QString pastedDocument(int kilobytes)
{
    static const char* const words[] = {"the",  "report", "shows",  "that", "each",    "quarter", "revenue",
                                        "grew", "while",  "costs",  "held", "steady",  "across",  "regions",
                                        "and",  "teams",  "of",     "a",    "new",     "product", "line",
                                        "with", "more",   "orders", "than", "planned", "in",      "spring"};
    constexpr int wordCount = int(sizeof(words) / sizeof(words[0]));
    QString out;
    quint32 seed = 7;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    int paragraph = 0;
    while (out.size() < kilobytes * 1024) {
        ++paragraph;
        if (paragraph % 9 == 0)
            out += QStringLiteral("Section %1\n\n").arg(paragraph / 9);
        const int length = 40 + next(120);
        for (int i = 0; i < length; ++i) {
            QString word = QString::fromLatin1(words[next(wordCount)]);
            if (i == 0)
                word[0] = word[0].toUpper();
            out += word;
            out += i + 1 == length ? QStringLiteral(".") : i % 17 == 16 ? QStringLiteral(", ") : QStringLiteral(" ");
        }
        out += QStringLiteral("\n\n");
        if (paragraph % 5 == 0) {
            for (int i = 0; i < 4; ++i)
                out += QStringLiteral("- item %1.%2: %3 %4\n")
                           .arg(paragraph)
                           .arg(i)
                           .arg(QLatin1String(words[next(wordCount)]), QLatin1String(words[next(wordCount)]));
            out += QStringLiteral("\n");
        }
        if (paragraph % 13 == 0) {
            for (int i = 0; i < 6; ++i)
                out += QStringLiteral("2024-03-%1 12:%2:07 INFO worker %3 handled request %4 in %5 ms\n")
                           .arg(1 + paragraph % 28, 2, 10, QLatin1Char('0'))
                           .arg(i * 7, 2, 10, QLatin1Char('0'))
                           .arg(next(8))
                           .arg(paragraph * 100 + i)
                           .arg(next(900));
            out += QStringLiteral("\n");
        }
    }
    out.truncate(kilobytes * 1024);
    return out;
}

}  // namespace quorvel::bench
