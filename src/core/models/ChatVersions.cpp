/*
 * Keeps a conversation's edits and regenerations as two lists: the shown path in Chat::messages,
 * whose order says what each message follows, and otherVersions, each naming the message it
 * follows, or none for a first message. A ChatVersions object indexes otherVersions by parent at
 * construction and answers questions about one path position; the static functions change a Chat
 * by moving messages between the lists, always through setAside and rebuild. Versions of one
 * position are ordered by madeBefore, by time and then id. problem() states the rules the rest
 * relies on: parents exist and ids are unique.
 */
#include "models/ChatVersions.h"

#include <QSet>

#include <algorithm>

namespace quorvel {

namespace {

bool earlier(const Message* a, const Message* b)
{
    return ChatVersions::madeBefore(*a, *b);
}

// No parent maps to the empty string, the same key parentKeyAt gives for the first position.
QString keyOf(const std::optional<QString>& parentId)
{
    return parentId.value_or(QString());
}

// Parent key to indices into others, in list order, so the last index is the most recently
// appended.
QHash<QString, QList<qsizetype>> indexChildren(const QList<Message>& others)
{
    QHash<QString, QList<qsizetype>> children;
    for (qsizetype i = 0; i < others.size(); ++i)
        children[keyOf(others[i].parentId)].append(i);
    return children;
}

}  // namespace

bool ChatVersions::madeBefore(const Message& a, const Message& b)
{
    if (a.timestamp != b.timestamp)
        return a.timestamp < b.timestamp;
    // The id breaks ties so equal timestamps still give one fixed order.
    return a.id < b.id;
}

ChatVersions::ChatVersions(const Chat& chat) : m_chat(chat), m_children(indexChildren(chat.otherVersions)) {}

QString ChatVersions::parentKeyAt(qsizetype pathIndex) const
{
    return pathIndex > 0 ? m_chat.messages[pathIndex - 1].id : QString();
}

QList<ChatVersions::Position> ChatVersions::positions() const
{
    QList<Position> list(m_chat.messages.size());
    // Without other versions every position is the default one.
    if (m_children.isEmpty())
        return list;
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i] = positionAt(i);
    return list;
}

ChatVersions::Position ChatVersions::positionAt(qsizetype pathIndex) const
{
    if (pathIndex < 0 || pathIndex >= m_chat.messages.size())
        return {};
    // The shown message's siblings are the other versions with the same parent.
    const auto it = m_children.constFind(parentKeyAt(pathIndex));
    if (it == m_children.cend())
        return {};
    const Message* shown = &m_chat.messages[pathIndex];
    int before = 0;
    for (qsizetype i : *it)
        before += earlier(&m_chat.otherVersions[i], shown) ? 1 : 0;
    // One-based position among all versions: two siblings, one of them earlier than the shown
    // message, give {2, 3}.
    return {before + 1, int(it->size()) + 1};
}

QList<QString> ChatVersions::versionIdsAt(qsizetype pathIndex) const
{
    if (pathIndex < 0 || pathIndex >= m_chat.messages.size())
        return {};
    // The shown message and its siblings, earliest first.
    QList<const Message*> versions{&m_chat.messages[pathIndex]};
    for (qsizetype i : m_children.value(parentKeyAt(pathIndex)))
        versions.append(&m_chat.otherVersions[i]);
    std::sort(versions.begin(), versions.end(), earlier);
    QList<QString> ids;
    ids.reserve(versions.size());
    for (const Message* m : versions)
        ids.append(m->id);
    return ids;
}

int ChatVersions::countFrom(qsizetype pathIndex) const
{
    if (pathIndex < 0 || pathIndex >= m_chat.messages.size())
        return 0;
    // The shown messages from pathIndex on, and every other version that
    // follows any of them, however deep.
    int count = 0;
    // Depth-first walk over children; seen keeps a repeated id or a loop from being counted twice.
    QList<QString> pending;
    for (qsizetype i = pathIndex; i < m_chat.messages.size(); ++i) {
        ++count;
        pending.append(m_chat.messages[i].id);
    }
    QSet<QString> seen(pending.cbegin(), pending.cend());
    while (!pending.isEmpty()) {
        const QString id = pending.takeLast();
        for (qsizetype i : m_children.value(id)) {
            const QString& child = m_chat.otherVersions[i].id;
            if (!seen.contains(child)) {
                seen.insert(child);
                ++count;
                pending.append(child);
            }
        }
    }
    return count;
}

void ChatVersions::setAside(Chat& chat, qsizetype pathIndex)
{
    if (pathIndex < 0 || pathIndex >= chat.messages.size())
        return;
    // Path [a, b, c] set aside from 1 becomes b following a and c following b, both in
    // otherVersions, and messages is [a].
    chat.otherVersions.reserve(chat.otherVersions.size() + chat.messages.size() - pathIndex);
    std::optional<QString> parent = pathIndex > 0 ? std::optional(chat.messages[pathIndex - 1].id) : std::nullopt;
    for (qsizetype i = pathIndex; i < chat.messages.size(); ++i) {
        Message& m = chat.messages[i];
        // The previous id is moved in, then replaced by this message's id for the next one.
        m.parentId = std::move(parent);
        parent = m.id;
        chat.otherVersions.append(std::move(m));
    }
    chat.messages.resize(pathIndex);
}

void ChatVersions::rebuild(Chat& chat, qsizetype from, const QList<QString>& chain)
{
    // After setting the tail aside, the new path is built from chain and then extended downward.
    setAside(chat, from);
    QList<Message>& others = chat.otherVersions;
    const auto children = indexChildren(others);
    QHash<QString, qsizetype> indexOfId;
    indexOfId.reserve(others.size());
    for (qsizetype i = 0; i < others.size(); ++i)
        indexOfId.insert(others[i].id, i);

    // The indices of the messages to show, in path order.
    QList<qsizetype> taken;
    QSet<qsizetype> takenSet;
    for (const QString& id : chain) {
        const qsizetype i = indexOfId.value(id, -1);
        // The chain stops at its first id not found in otherVersions or already taken.
        if (i < 0 || takenSet.contains(i))
            break;
        taken.append(i);
        takenSet.insert(i);
    }
    // Below the chain, the most recently shown: the last to leave the path.
    while (!taken.isEmpty()) {
        const auto it = children.constFind(others[taken.last()].id);
        // Stops where nothing follows, or where the next child is already taken, which would be a
        // loop.
        if (it == children.cend() || it->isEmpty() || takenSet.contains(it->last()))
            break;
        taken.append(it->last());
        takenSet.insert(it->last());
    }

    chat.messages.reserve(chat.messages.size() + taken.size());
    for (qsizetype i : taken) {
        Message m = std::move(others[i]);
        // Messages on the path carry no parent id.
        m.parentId.reset();
        chat.messages.append(std::move(m));
    }
    // The messages not taken stay in their former order.
    QList<Message> rest;
    rest.reserve(others.size() - taken.size());
    for (qsizetype i = 0; i < others.size(); ++i)
        if (!takenSet.contains(i))
            rest.append(std::move(others[i]));
    others = std::move(rest);
}

bool ChatVersions::show(Chat& chat, qsizetype pathIndex, const QString& versionId)
{
    // False when the position is out of range or versionId is already shown there.
    if (pathIndex < 0 || pathIndex >= chat.messages.size() || chat.messages[pathIndex].id == versionId)
        return false;
    const QString parent = pathIndex > 0 ? chat.messages[pathIndex - 1].id : QString();
    // Only a sibling of the shown message, one with the same parent, can replace it.
    const bool isVersion = std::any_of(chat.otherVersions.cbegin(), chat.otherVersions.cend(), [&](const Message& m) {
        return m.id == versionId && keyOf(m.parentId) == parent;
    });
    if (!isVersion)
        return false;
    rebuild(chat, pathIndex, {versionId});
    return true;
}

bool ChatVersions::reveal(Chat& chat, const QString& messageId)
{
    // Already on the path: nothing to change.
    for (const Message& m : chat.messages)
        if (m.id == messageId)
            return true;
    QHash<QString, const Message*> others;
    for (const Message& m : chat.otherVersions)
        others.insert(m.id, &m);
    if (!others.contains(messageId))
        return false;
    // Up from the message to the shown message it follows (or to the start).
    QList<QString> chain;
    QSet<QString> seen;
    const Message* m = others.value(messageId);
    // Climbs through other versions until a message whose parent is not among them, that is, on
    // the path or absent; seen stops a loop.
    while (m && !seen.contains(m->id)) {
        seen.insert(m->id);
        chain.prepend(m->id);
        if (!m->parentId)
            break;
        m = others.value(*m->parentId);
    }
    const QString& top = chain.first();
    // The parent of the top of the chain decides where the path is cut.
    const std::optional<QString>& above = others.value(top)->parentId;
    qsizetype from = 0;
    if (above) {
        from = -1;
        // The last match wins; from stays -1 when the parent is on neither list as a shown
        // message.
        for (qsizetype i = 0; i < chat.messages.size(); ++i)
            if (chat.messages[i].id == *above)
                from = i + 1;
        if (from < 0)
            return false;  // a loop among the other versions: nothing leads there
    }
    rebuild(chat, from, chain);
    return true;
}

int ChatVersions::deleteShown(Chat& chat, qsizetype pathIndex)
{
    const ChatVersions versions(chat);
    const QList<QString> ids = versions.versionIdsAt(pathIndex);
    // With one version there is nothing to show instead, so nothing is deleted and 0 is returned.
    if (ids.size() < 2)
        return 0;
    // Counted before anything is removed.
    const int count = versions.countFrom(pathIndex);
    const qsizetype at = ids.indexOf(chat.messages[pathIndex].id);
    // The next later version, or the previous one when the shown one is last: ids [x, y, z] with z
    // shown give y.
    const QString neighbour = at + 1 < ids.size() ? ids[at + 1] : ids[at - 1];

    // Everything that goes: the shown path from pathIndex on and what
    // follows any of it.
    QSet<QString> gone;
    for (qsizetype i = pathIndex; i < chat.messages.size(); ++i)
        gone.insert(chat.messages[i].id);
    // Repeats until a pass adds nothing, so descendants at any depth are included whatever the
    // list order.
    bool grew = true;
    while (grew) {
        grew = false;
        for (const Message& m : chat.otherVersions)
            if (m.parentId && gone.contains(*m.parentId) && !gone.contains(m.id)) {
                gone.insert(m.id);
                grew = true;
            }
    }
    chat.messages.resize(pathIndex);
    chat.otherVersions.removeIf([&gone](const Message& m) { return gone.contains(m.id); });
    // messages already ends at pathIndex, so setAside does nothing and only the neighbour chain is
    // shown.
    rebuild(chat, pathIndex, {neighbour});
    return count;
}

Message* ChatVersions::find(Chat& chat, const QString& messageId)
{
    // One search serves both overloads.
    return const_cast<Message*>(find(std::as_const(chat), messageId));
}

const Message* ChatVersions::find(const Chat& chat, const QString& messageId)
{
    // The shown path first, then other versions, each from its end; the first match is returned.
    for (auto* list : {&chat.messages, &chat.otherVersions})
        for (qsizetype i = list->size() - 1; i >= 0; --i)
            if ((*list)[i].id == messageId)
                return &(*list)[i];
    return nullptr;
}

// The messages before messageId on the path it would have once revealed; chat itself is not
// changed.
std::optional<QList<Message>> ChatVersions::pathBefore(const Chat& chat, const QString& messageId)
{
    for (qsizetype i = 0; i < chat.messages.size(); ++i)
        if (chat.messages[i].id == messageId)
            return chat.messages.first(i);
    // Only the two lists are copied, the parts reveal and this search use.
    Chat copy;
    copy.messages = chat.messages;
    copy.otherVersions = chat.otherVersions;
    if (!reveal(copy, messageId))
        return std::nullopt;
    return pathBefore(copy, messageId);
}

const Message* ChatVersions::firstUserMessage(const Chat& chat)
{
    if (chat.messages.isEmpty())
        return nullptr;
    // The first message's versions, then along the path.
    const ChatVersions versions(chat);
    for (qsizetype i = 0; i < chat.messages.size(); ++i) {
        if (chat.messages[i].role != MessageRole::user)
            continue;
        const QList<QString> ids = versions.versionIdsAt(i);
        // The first user message's earliest version, by madeBefore, not necessarily the one shown.
        return find(chat, ids.first());
    }
    return nullptr;
}

// Gives a sentence for the first problem found: a version whose parent is missing, or an id
// appearing twice in otherVersions or in both lists.
std::optional<QString> ChatVersions::problem(const Chat& chat)
{
    QSet<QString> ids;
    for (auto* list : {&chat.messages, &chat.otherVersions})
        for (const Message& m : *list)
            ids.insert(m.id);
    QSet<QString> otherIds;
    for (const Message& m : chat.otherVersions) {
        if (m.parentId && !ids.contains(*m.parentId))
            return QStringLiteral("A version of a message follows the message \"%1\", which this conversation doesn't have.")
                .arg(*m.parentId);
        if (otherIds.contains(m.id))
            return QStringLiteral("The message \"%1\" is in this conversation twice.").arg(m.id);
        otherIds.insert(m.id);
    }
    for (const Message& m : chat.messages)
        if (otherIds.contains(m.id))
            return QStringLiteral("The message \"%1\" is in this conversation twice.").arg(m.id);
    return std::nullopt;
}

}  // namespace quorvel
