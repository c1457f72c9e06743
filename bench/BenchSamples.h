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

}  // namespace quorvel::bench
