#include "history/HistoryExport.h"

#include "history/HistoryRecord.h"

#include <QSet>

namespace quorvel {

namespace {

QString oneLine(const QString& text)
{
    return text.simplified();
}

// Link text with the characters that would end or nest it escaped.
QString linkText(const QString& text)
{
    QString out;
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
    for (const QString& line : lines)
        out += line.isEmpty() ? QStringLiteral(">\n") : QStringLiteral("> ") + line + u'\n';
    return out;
}

void appendSources(const Message& m, QString& out)
{
    QList<std::pair<QString, QString>> links;  // title, address
    QSet<QString> seen;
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

QString HistoryExport::toMarkdown(const Chat& chat)
{
    QString out;
    const QString title = oneLine(chat.title);
    out += QStringLiteral("# ") + (title.isEmpty() ? Chat::kPlaceholderTitle : title) + QStringLiteral("\n\n");
    for (const Message& m : chat.messages) {
        out += m.role == MessageRole::user ? QStringLiteral("## You\n\n") : QStringLiteral("## Assistant\n\n");
        if (m.timestamp.isValid())
            out +=
                u'*' + m.timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("*\n\n");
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
    }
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
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
            c == u'|' || c.category() == QChar::Other_Control)
            name += u' ';
        else
            name += c;
    }
    name = name.simplified();
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    name.truncate(80);
    if (name.isEmpty())
        name = QStringLiteral("Conversation");
    return name + u'.' + extension;
}

}  // namespace quorvel
