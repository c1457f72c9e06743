#pragma once

#include "models/ContentChunk.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// A message's text as its view shows it: no Markdown syntax, citation links
// as their labels, code blocks as their lines, table cells apart by tabs and
// rows by line feeds. What "Copy" puts on the clipboard and a screen reader
// reads for a message, and the text the conversation's find searches.
//
// Formulas are either their TeX source (for people) or the one object
// character a drawn formula is in its text view (for find, whose matches
// must be the ones the views mark).
class ShownText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    enum class Formulas { source, object };

    struct Message {
        QString role;  // "user" or "assistant"
        QString content;
        bool hasThoughts = false;
        // An answer drawn block by block; empty: drawn whole.
        QList<ContentChunk> chunks;
        // Still arriving: its unfinished blocks are drawn as plain Markdown.
        bool isStreaming = false;
    };

    static QString ofMessage(const Message& message, Formulas formulas);
    // Final text as a message body draws it: Markdown, formulas and tables
    // found by the content segmenter, citation links rewritten.
    static QString ofText(const QString& text, Formulas formulas);
    // Markdown drawn whole, as a user's message or a text still arriving.
    static QString ofMarkdown(const QString& markdown, bool rewritesCitations);

    // The text of a message as shown, formulas as their source.
    Q_INVOKABLE static QString ofMessage(const QString& role, const QString& content, bool hasThoughts = false);
};

}  // namespace quorvel
