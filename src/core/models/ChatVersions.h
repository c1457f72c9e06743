#pragma once

#include "models/Chat.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The versions of a conversation's messages. A conversation is a tree of
// messages of which one path is shown: `messages` is that path, and
// `otherVersions` holds every other message, each naming the message it
// follows (`parentId`; none for a first message). Messages that follow the
// same message are versions of one another, numbered in the order they were
// made. The order of `otherVersions` is the order messages left the shown
// path, so the last one there that follows a message is the one most
// recently shown below it.
class ChatVersions {
public:
    // Where a shown message stands among its versions: number of count,
    // counting from 1.
    struct Position {
        int number = 1;
        int count = 1;
        bool operator==(const Position&) const = default;
    };

    // Indexes a conversation's versions; read only while it is unchanged.
    explicit ChatVersions(const Chat& chat);

    // The position of each shown message, in path order.
    QList<Position> positions() const;
    Position positionAt(qsizetype pathIndex) const;
    // The ids of the shown message's versions (itself among them), in the
    // order they were made.
    QList<QString> versionIdsAt(qsizetype pathIndex) const;
    // How many messages deleting the shown version at pathIndex takes away:
    // it and every message that follows it, on any path.
    int countFrom(qsizetype pathIndex) const;

    // The order versions were made in: by time, ties by id so that it never
    // depends on where they are kept.
    static bool madeBefore(const Message& a, const Message& b);

    // --- changes; each keeps the shown path whole and the tree valid.

    // Moves the shown path from pathIndex on into the other versions (what
    // a new version of the message at pathIndex does first).
    static void setAside(Chat& chat, qsizetype pathIndex);
    // Shows the version with that id of the message at pathIndex and, below
    // it, the path most recently shown there. False when it is no version
    // of that message (or already shown).
    static bool show(Chat& chat, qsizetype pathIndex, const QString& versionId);
    // Shows the path that holds the message (which may be on it already).
    // False when the conversation has no such message.
    static bool reveal(Chat& chat, const QString& messageId);
    // Deletes the shown version at pathIndex with every message that follows
    // it, and shows its neighbour (the next version, else the previous).
    // Returns how many messages went; none when it has no other version.
    static int deleteShown(Chat& chat, qsizetype pathIndex);

    // The message with that id, shown or not.
    static Message* find(Chat& chat, const QString& messageId);
    static const Message* find(const Chat& chat, const QString& messageId);
    // The messages before it on its path; nullopt when there is no such message.
    static std::optional<QList<Message>> pathBefore(const Chat& chat, const QString& messageId);
    // The first version of the conversation's first user message, or nullptr.
    static const Message* firstUserMessage(const Chat& chat);
    // Why a conversation's versions cannot be read (a parentId that names
    // no message, an id used twice), or nullopt when they can.
    static std::optional<QString> problem(const Chat& chat);

private:
    // The key of the messages that follow a message: its id, "" for first messages.
    QString parentKeyAt(qsizetype pathIndex) const;
    // Path from `from` on set aside, then the given chain shown, then below
    // it the most recently shown path.
    static void rebuild(Chat& chat, qsizetype from, const QList<QString>& chain);

    const Chat& m_chat;
    // Indices into otherVersions, by the key of the message they follow.
    QHash<QString, QList<qsizetype>> m_children;
};

}  // namespace quorvel
