#pragma once

#include "models/Chat.h"

#include <QByteArray>
#include <QString>

namespace quorvel {

// A conversation written out for people or for other programs.
class HistoryExport {
public:
    // "# Title", then each message under "## You" or "## Assistant" with its
    // local time: the message's own text (citation links as plain [N](URL)),
    // reasoning as a quoted block headed "Reasoning", attachments by file
    // name, the error an answer ended with, and its sources as a list of links.
    static QString toMarkdown(const Chat& chat);
    // The record's JSON form on one line, ending with a newline.
    static QByteArray toJson(const Chat& chat);
    // A file name for the save dialog: the title without characters file
    // systems refuse, and the extension ("md" or "json").
    static QString suggestedFileName(const Chat& chat, const QString& extension);
};

}  // namespace quorvel
