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
    // Under a message with other versions, a line "Version 2 of 3". With
    // every version, each version not shown follows under a heading
    // "Version K of N of message M" (M: its place on its path) with its path
    // from there on, as it was most recently shown.
    enum class Versions { shown, all };
    static QString toMarkdown(const Chat& chat, Versions versions = Versions::shown);
    // The record's JSON form on one line, ending with a newline.
    static QByteArray toJson(const Chat& chat);
    // A file name for the save dialog: the title without characters file
    // systems refuse, and the extension ("md" or "json").
    static QString suggestedFileName(const Chat& chat, const QString& extension);
};

}  // namespace quorvel
