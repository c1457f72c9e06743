/*
 * Turns a conversation into Markdown, a JSON record and a file name taken from its title. The
 * Markdown holds the shown path and, when asked, each hidden version followed by the path that
 * comes after it. The helpers escape link text and addresses, quote reasoning and list each source
 * once. hiddenVersionsInOrder rebuilds the version tree so toMarkdown can reveal each version in a
 * copy.
 */
#include "history/HistoryExport.h"

#include "history/HistoryRecord.h"
#include "models/ChatVersions.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace quorvel {

namespace {

// Collapses every run of whitespace, line breaks included, into one space and trims both ends, so
// a name cannot break a heading or list item.
QString oneLine(const QString& text)
{
    return text.simplified();
}

// Link text with the characters that would end or nest it escaped.
QString linkText(const QString& text)
{
    QString out;
    // A backslash goes before each bracket or backslash, so "a[1]" becomes "a\[1\]" and can
    // neither close the link text early nor open a nested link.
    for (QChar c : oneLine(text)) {
        if (c == u'[' || c == u']' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// An address that stays one link destination in Markdown.
QString linkAddress(const QString& url)
{
    QString out;
    // Percent-encodes what would end or split a destination and drops line breaks and tabs: "a
    // b(c)" gives "a%20b%28c%29".
    for (QChar c : url.trimmed()) {
        switch (c.unicode()) {
        case ' ': out += QStringLiteral("%20"); break;
        case '(': out += QStringLiteral("%28"); break;
        case ')': out += QStringLiteral("%29"); break;
        case '<': out += QStringLiteral("%3C"); break;
        case '>': out += QStringLiteral("%3E"); break;
        case '\n':
        case '\r':
        case '\t': break;
        default: out += c;
        }
    }
    return out;
}

QString quoted(const QString& text)
{
    QString out;
    const QStringList lines = text.split(u'\n');
    // Empty lines get a bare ">" so the quote continues: "a\n\nb" gives "> a", ">", "> b".
    for (const QString& line : lines)
        out += line.isEmpty() ? QStringLiteral(">\n") : QStringLiteral("> ") + line + u'\n';
    return out;
}

void appendSources(const Message& m, QString& out)
{
    QList<std::pair<QString, QString>> links;  // title, address
    QSet<QString> seen;
    // Web search sources come before citation annotations; each address is listed once across
    // both, in first-seen order, and empty addresses are skipped.
    if (m.webSearchState)
        for (const WebSearchSource& s : m.webSearchState->sources)
            if (!s.url.isEmpty() && !seen.contains(s.url)) {
                seen.insert(s.url);
                links.append({s.title, s.url});
            }
    if (m.annotations)
        for (const Annotation& a : *m.annotations) {
            const URLCitation& c = a.url_citation;
            if (!c.url.isEmpty() && !seen.contains(c.url)) {
                seen.insert(c.url);
                links.append({c.title, c.url});
            }
        }
    if (links.isEmpty())
        return;
    out += QStringLiteral("Sources:\n\n");
    for (const auto& [title, url] : links)
        out += QStringLiteral("- [%1](%2)\n").arg(linkText(title.trimmed().isEmpty() ? url : title), linkAddress(url));
    out += u'\n';
}

}  // namespace

namespace {

void appendMessage(const Message& m, ChatVersions::Position position, QString& out)
{
    out += m.role == MessageRole::user ? QStringLiteral("## You\n\n") : QStringLiteral("## Assistant\n\n");
    if (m.timestamp.isValid())
        out += u'*' + m.timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("*\n\n");
    if (m.thoughts && !m.thoughts->trimmed().isEmpty())
        out += QStringLiteral("> **Reasoning**\n>\n") + quoted(m.thoughts->trimmed()) + u'\n';
    const QString text =
        HistoryRecord::plainCitations(m.content, HistoryRecord::CitationForm::numberAndAddress).trimmed();
    if (!text.isEmpty())
        out += text + QStringLiteral("\n\n");
    if (m.endReason)
        out += u'*' + endReasonLine(*m.endReason) + QStringLiteral("*\n\n");
    if (!m.attachments.isEmpty()) {
        out += QStringLiteral("Attachments:\n\n");
        for (const Attachment& a : m.attachments)
            out += QStringLiteral("- ") + oneLine(a.fileName) + u'\n';
        out += u'\n';
    }
    if (m.streamError && !m.streamError->isEmpty())
        out += QStringLiteral("**Error:** ") + oneLine(*m.streamError) + QStringLiteral("\n\n");
    appendSources(m, out);
    // The note appears only when the message has siblings, e.g. "Version 2 of 3".
    if (position.count > 1)
        out += QStringLiteral("*Version %1 of %2*\n\n").arg(position.number).arg(position.count);
}

// The messages of the conversation's shown path from `from` on.
void appendPath(const Chat& chat, qsizetype from, QString& out)
{
    // Positions cover the whole conversation and are indexed by message index, so starting at
    // `from` keeps each message's place in the full path.
    const QList<ChatVersions::Position> positions = ChatVersions(chat).positions();
    for (qsizetype i = from; i < chat.messages.size(); ++i)
        appendMessage(chat.messages[i], positions[i], out);
}

// Every message that is a version of another and not shown, in reading
// order: down the tree, the versions of a message in the order they were
// made, each followed by what follows it.
QList<QString> hiddenVersionsInOrder(const Chat& chat)
{
    QHash<QString, QList<const Message*>> children;
    QSet<QString> shown;
    for (qsizetype i = 0; i < chat.messages.size(); ++i) {
        // The shown path forms a chain: the first message sits under the empty key and each later
        // one under the message before it. Other versions sit under their parentId, or under the
        // empty key when they have none.
        children[i > 0 ? chat.messages[i - 1].id : QString()].append(&chat.messages[i]);
        shown.insert(chat.messages[i].id);
    }
    for (const Message& m : chat.otherVersions)
        children[m.parentId.value_or(QString())].append(&m);
    for (auto& list : children)
        std::sort(list.begin(), list.end(),
                  [](const Message* a, const Message* b) { return ChatVersions::madeBefore(*a, *b); });
    QList<QString> order;
    QSet<QString> visited;
    // Depth first with an explicit stack: a long conversation is deep.
    QList<std::pair<QString, qsizetype>> stack{{QString(), 0}};
    while (!stack.isEmpty()) {
        auto& [key, next] = stack.last();
        const auto it = children.constFind(key);
        // A frame is popped once its children are used up; otherwise its next child is taken and
        // pushed. A message's whole subtree is therefore walked before its next sibling.
        if (it == children.cend() || next >= it->size()) {
            stack.removeLast();
            continue;
        }
        const Message* m = (*it)[next++];
        const bool hasOthers = it->size() > 1;
        if (visited.contains(m->id))
            continue;
        visited.insert(m->id);
        // Only hidden messages with siblings count as versions; visited stops an id from being
        // recorded or walked twice.
        if (!shown.contains(m->id) && hasOthers)
            order.append(m->id);
        stack.append({m->id, 0});
    }
    return order;
}

}  // namespace

QString HistoryExport::toMarkdown(const Chat& chat, Versions versions)
{
    QString out;
    const QString title = oneLine(chat.title);
    out += QStringLiteral("# ") + (title.isEmpty() ? Chat::kPlaceholderTitle : title) + QStringLiteral("\n\n");
    appendPath(chat, 0, out);
    if (versions == Versions::all) {
        for (const QString& id : hiddenVersionsInOrder(chat)) {
            // Each version is revealed in its own copy, so the chat passed in is untouched and one
            // reveal cannot affect the next; an id that reveal refuses is skipped.
            Chat path;
            path.messages = chat.messages;
            path.otherVersions = chat.otherVersions;
            if (!ChatVersions::reveal(path, id))
                continue;
            const auto at = std::find_if(path.messages.cbegin(), path.messages.cend(),
                                         [&id](const Message& m) { return m.id == id; });
            const qsizetype index = at - path.messages.cbegin();
            const ChatVersions::Position position = ChatVersions(path).positionAt(index);
            // Gives the version's place among its siblings and the 1-based message number, so
            // index 3 reads "message 4".
            out += QStringLiteral("# Version %1 of %2 of message %3\n\n")
                       .arg(position.number)
                       .arg(position.count)
                       .arg(index + 1);
            appendPath(path, index, out);
        }
    }
    // Every section ends in a blank line; chopping one newline at a time leaves the text ending in
    // a single "\n".
    while (out.endsWith(QStringLiteral("\n\n")))
        out.chop(1);
    return out;
}

QByteArray HistoryExport::toJson(const Chat& chat)
{
    return HistoryRecord::encode(chat) + '\n';
}

QString HistoryExport::suggestedFileName(const Chat& chat, const QString& extension)
{
    QString name;
    for (QChar c : oneLine(chat.title)) {
        // Characters that file systems reserve, and control characters, become spaces before runs
        // are collapsed: "a/b: c?" gives "a b c".
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
            c == u'|' || c.category() == QChar::Other_Control)
            name += u' ';
        else
            name += c;
    }
    name = name.simplified();
    // Leading dots are removed, then the name is cut to 80 characters; an empty result becomes
    // "Conversation".
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    name.truncate(80);
    if (name.isEmpty())
        name = QStringLiteral("Conversation");
    return name + u'.' + extension;
}

}  // namespace quorvel
