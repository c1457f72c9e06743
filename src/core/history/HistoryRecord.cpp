#include "history/HistoryRecord.h"

#include "models/ChatVersions.h"

#include <QSet>

namespace quorvel {

using namespace jsoncoding;

QByteArray HistoryRecord::encode(const Chat& chat)
{
    const std::string text = Json(chat).dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

Chat HistoryRecord::decode(std::string_view json)
{
    const Json parsed = parseExternal(json);
    Chat chat = decodeChat(parsed);
    if (chat.id.isEmpty())
        throw DecodingError("key 'id': the id is empty");
    return chat;
}

namespace {
bool isLeftEmpty(const Message& m)
{
    return m.role == MessageRole::assistant && m.content.isEmpty() && !m.streamError &&
           (!m.thoughts || m.thoughts->isEmpty()) && (!m.webSearchState || m.webSearchState->sources.isEmpty()) &&
           m.attachments.isEmpty();
}

// The answer an active stream was writing: the message made last, which is
// the end of the shown path unless the user showed another version since.
Message* arrivingAnswer(Chat& chat)
{
    Message* newest = chat.messages.isEmpty() ? nullptr : &chat.messages.last();
    for (Message& m : chat.otherVersions)
        if (!newest || m.timestamp > newest->timestamp)
            newest = &m;
    return newest;
}

// Drops answers left empty that no message follows (the record would not
// read back without them): the shown path's last (the path then goes on into
// the version of it shown most recently, if any) and other versions.
void dropLeftEmpty(Chat& chat)
{
    QSet<QString> followed;
    for (const Message& m : chat.otherVersions)
        if (m.parentId)
            followed.insert(*m.parentId);
    if (!chat.messages.isEmpty() && isLeftEmpty(chat.messages.constLast()) &&
        !followed.contains(chat.messages.constLast().id)) {
        chat.messages.removeLast();
        const QString parent = chat.messages.isEmpty() ? QString() : chat.messages.constLast().id;
        for (qsizetype i = chat.otherVersions.size() - 1; i >= 0; --i) {
            if (chat.otherVersions[i].parentId.value_or(QString()) == parent) {
                ChatVersions::reveal(chat, chat.otherVersions[i].id);
                break;
            }
        }
    }
    chat.otherVersions.removeIf(
        [&followed](const Message& m) { return isLeftEmpty(m) && !followed.contains(m.id); });
}
}  // namespace

Chat HistoryRecord::settled(Chat chat)
{
    const bool arriving = chat.hasActiveStream;
    chat.hasActiveStream = false;
    if (arriving) {
        // Kept while it was still arriving: read back after a crash or a
        // quit, it is all there will be of it, and it says so. The save made
        // once it ends replaces this one.
        Message* last = arrivingAnswer(chat);
        if (last && last->role == MessageRole::assistant && !last->streamError && !isLeftEmpty(*last))
            last->endReason = MessageEndReason::interrupted;
    }
    dropLeftEmpty(chat);
    for (auto* list : {&chat.messages, &chat.otherVersions}) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            const Message& m = std::as_const(*list).at(i);
            const bool searching = m.webSearchState && m.webSearchState->status == WebSearchStatus::searching;
            const bool fetching = std::any_of(m.urlFetches.begin(), m.urlFetches.end(), [](const URLFetchState& f) {
                return f.status == URLFetchStatus::fetching;
            });
            if (!m.isStreaming && !m.isThinking && !searching && !fetching)
                continue;  // leave the shared message untouched
            Message& changed = (*list)[i];
            changed.isStreaming = false;
            changed.isThinking = false;
            if (searching)
                changed.webSearchState->status = WebSearchStatus::failed;
            for (URLFetchState& f : changed.urlFetches)
                if (f.status == URLFetchStatus::fetching)
                    f.status = URLFetchStatus::failed;
        }
    }
    return chat;
}

QString HistoryRecord::searchText(const Chat& chat, QList<SearchPart>* parts)
{
    QString text;
    qsizetype size = 0;
    for (const auto* list : {&chat.messages, &chat.otherVersions})
        for (const Message& m : *list)
            size += m.content.size() + 2;
    text.reserve(size);
    for (const auto* list : {&chat.messages, &chat.otherVersions}) {
        for (const Message& m : *list) {
            if (m.content.isEmpty())
                continue;
            if (!text.isEmpty())
                text += QStringLiteral("\n\n");
            if (parts)
                parts->append({text.size(), m.id});
            text += plainCitations(m.content, CitationForm::number);
        }
    }
    return text;
}

bool HistoryRecord::hasOtherVersions(QByteArrayView record)
{
    // Inside a string a quote is escaped, so the member's name followed by
    // a colon is only ever the member itself. It is written only when it
    // holds something.
    return record.contains(QByteArrayView("\"otherVersions\":"));
}

namespace {
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype skipDigits(QStringView s, qsizetype pos)
{
    while (pos < s.size() && isAsciiDigit(s[pos]))
        ++pos;
    return pos;
}
}  // namespace

QString HistoryRecord::plainCitations(const QString& text, CitationForm form)
{
    static const QString kMarker = QStringLiteral("](#cite-");
    if (!text.contains(kMarker))
        return text;
    const QStringView s(text);
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype marker = s.indexOf(kMarker, from);
        if (marker < 0)
            break;
        from = marker + kMarker.size();
        // [digits](#cite-digits~ADDRESS~TITLE) with the title's parentheses balanced.
        qsizetype open = marker;
        while (open > copied && isAsciiDigit(s[open - 1]))
            --open;
        if (open == marker || open == copied || s[open - 1] != u'[')
            continue;
        --open;
        const qsizetype idEnd = skipDigits(s, from);
        if (idEnd == from || idEnd >= s.size() || s[idEnd] != u'~')
            continue;
        const qsizetype addressStart = idEnd + 1;
        const qsizetype addressEnd = s.indexOf(u'~', addressStart);
        if (addressEnd < 0)
            break;
        int depth = 1;
        qsizetype close = -1;
        for (qsizetype j = addressEnd + 1; j < s.size(); ++j) {
            if (s[j] == u'(') {
                ++depth;
            } else if (s[j] == u')' && --depth == 0) {
                close = j;
                break;
            }
        }
        if (close < 0)
            break;
        out += s.sliced(copied, open - copied);
        out += s.sliced(open, marker + 1 - open);  // "[N]"
        if (form == CitationForm::numberAndAddress) {
            out += u'(';
            out += s.sliced(addressStart, addressEnd - addressStart);
            out += u')';
        }
        copied = close + 1;
        from = copied;
    }
    out += s.sliced(copied);
    return out;
}

}  // namespace quorvel
