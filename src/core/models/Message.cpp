#include "models/Message.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace quorvel {

using namespace jsoncoding;

QString toString(MessageRole r)
{
    return r == MessageRole::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

std::optional<MessageRole> messageRoleFromString(const QString& s)
{
    if (s == QLatin1String("user"))
        return MessageRole::user;
    if (s == QLatin1String("assistant"))
        return MessageRole::assistant;
    return std::nullopt;
}

QString toString(MessageEndReason r)
{
    return r == MessageEndReason::stopped ? QStringLiteral("stopped") : QStringLiteral("interrupted");
}

std::optional<MessageEndReason> messageEndReasonFromString(const QString& s)
{
    if (s == QLatin1String("stopped"))
        return MessageEndReason::stopped;
    if (s == QLatin1String("interrupted"))
        return MessageEndReason::interrupted;
    return std::nullopt;
}

QString endReasonLine(MessageEndReason r)
{
    return r == MessageEndReason::stopped ? QStringLiteral("Stopped") : QStringLiteral("Interrupted");
}

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

namespace {

struct Characters {
    qsizetype end = 0;    // where the characters counted end, in UTF-16 units
    qsizetype count = 0;  // how many were counted: n, or all the text has
};

// The first n characters of a text, looked for in a window of it that grows
// until it holds them. A break between two units depends on what precedes it
// and on the character after it only, so one found with that character
// wholly inside the window (a surrogate pair is two units) is a break of the
// whole text too.
Characters firstCharacters(QStringView text, qsizetype n)
{
    if (n <= 0)
        return {};
    qsizetype window = std::min(text.size(), 2 * n + 16);
    for (;;) {
        const bool whole = window == text.size();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), window);
        Characters found;
        qsizetype position = 0;
        while ((position = finder.toNextBoundary()) > 0 && (whole || position + 1 < window)) {
            found = {position, found.count + 1};
            if (found.count == n)
                return found;
        }
        if (whole)
            return found;
        window = std::min(text.size(), 2 * window);
    }
}

}  // namespace

qsizetype endOfCharacters(QStringView text, qsizetype n)
{
    const Characters first = firstCharacters(text, n);
    return first.count < n ? text.size() : first.end;
}

bool hasAtLeastCharacters(QStringView text, qsizetype n)
{
    // A character takes at least one UTF-16 unit.
    return n <= 0 || (text.size() >= n && firstCharacters(text, n).count == n);
}

bool Message::shouldDisplayAsAttachment() const
{
    return role == MessageRole::user && hasAtLeastCharacters(content, kAttachmentDisplayCharacters);
}

void to_json(Json& j, const Message& m)
{
    j = Json::object();
    j["id"] = toStd(m.id);
    j["role"] = toStd(toString(m.role));
    j["content"] = toStd(m.content);
    if (m.thoughts)
        j["thoughts"] = toStd(*m.thoughts);
    j["isThinking"] = m.isThinking;
    j["timestamp"] = toStd(toIso8601WithFraction(m.timestamp));
    j["isCollapsed"] = m.isCollapsed;
    j["isStreaming"] = m.isStreaming;
    if (m.streamError)
        j["streamError"] = toStd(*m.streamError);
    if (m.isRequestError)
        j["isRequestError"] = true;
    if (m.generationTimeSeconds)
        j["generationTimeSeconds"] = *m.generationTimeSeconds;
    if (m.webSearchState)
        j["webSearch"] = *m.webSearchState;
    if (!m.urlFetches.isEmpty()) {
        Json list = Json::array();
        for (const auto& f : m.urlFetches)
            list.push_back(f);
        j["urlFetches"] = std::move(list);
    }
    if (!m.attachments.isEmpty()) {
        Json list = Json::array();
        for (const auto& a : m.attachments)
            list.push_back(a);
        j["attachments"] = std::move(list);
    }
    if (m.annotations) {
        Json list = Json::array();
        for (const auto& a : *m.annotations)
            list.push_back(a);
        j["annotations"] = std::move(list);
    }
    // Members added later go last and only when set, so older records keep
    // their form.
    if (m.model)
        j["model"] = toStd(*m.model);
    if (m.endReason)
        j["endReason"] = toStd(toString(*m.endReason));
    if (m.parentId)
        j["parentId"] = toStd(*m.parentId);
}

namespace {
// Whether the written form, with its four-digit year, can hold the instant;
// one it cannot would read back as another time.
bool isWritable(const QDateTime& t)
{
    const int year = t.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

QDateTime decodeTimestamp(const Json& j, const QDateTime& now)
{
    const auto it = j.find("timestamp");
    if (it == j.end())
        return now;
    if (it->is_number()) {
        const double seconds = it->get<double>();
        if (std::isfinite(seconds) && std::fabs(seconds) < 1e13) {
            const QDateTime t = fromReferenceSeconds(seconds);
            if (isWritable(t))
                return t;
        }
        return now;
    }
    if (!it->is_string())
        return now;
    const QString text = toQString(it->get_ref<const std::string&>());
    if (auto t = parseIso8601(text, true); t && isWritable(*t))
        return *t;
    if (auto t = parseIso8601(text, false); t && isWritable(*t))
        return *t;
    return now;
}
}  // namespace

void shareChunkTextsWithContent(Message& m)
{
    const QString& whole = m.content;
    qsizetype from = 0;
    qsizetype missed = 0;  // the length of the blocks not found since the last one that was
    for (ContentChunk& chunk : m.contentChunks) {
        if (!chunk.isComplete || chunk.isSharingText())
            continue;
        const QStringView text = chunk.contentView();
        if (text.isEmpty())
            continue;
        // Blocks follow one another in the text, separated by the white
        // space they were trimmed of; one that is not there (a text
        // rewritten after it was cut, say) keeps its own copy. The search
        // looks only a little way past where the last block ended, so a
        // long answer is never scanned once per block.
        const qsizetype reach = std::min<qsizetype>(2 * (missed + text.size()) + 256, qsizetype(1) << 16);
        const QStringView ahead = QStringView(whole).sliced(from, std::min(reach + text.size(), whole.size() - from));
        const qsizetype found = ahead.indexOf(text);
        if (found >= 0 && chunk.shareText(whole, from + found)) {
            from += found + text.size();
            missed = 0;
        } else {
            missed += text.size();
        }
    }
}

Message decodeMessage(const Json& j, const QDateTime& now)
{
    requireObject(j, "Message");
    Message m;
    m.id = optionalString(j, "id").value_or(newLowercaseUuid());
    const QString role = requireString(j, "role");
    const auto parsedRole = messageRoleFromString(role);
    if (!parsedRole)
        throw DecodingError("key 'role': '" + toStd(role) + "' is not a message role");
    m.role = *parsedRole;
    m.content = requireString(j, "content");
    m.thoughts = optionalString(j, "thoughts");
    m.isThinking = optionalBool(j, "isThinking").value_or(false);
    m.timestamp = decodeTimestamp(j, now);
    m.isCollapsed = optionalBool(j, "isCollapsed").value_or(true);
    m.isStreaming = optionalBool(j, "isStreaming").value_or(false);
    m.streamError = optionalString(j, "streamError");
    m.isRequestError = optionalBool(j, "isRequestError").value_or(false);
    m.generationTimeSeconds = optionalDouble(j, "generationTimeSeconds");
    for (const char* key : {"webSearchState", "webSearch"}) {
        if (has(j, key)) {
            try {
                m.webSearchState = decodeWebSearchState(j.at(key));
            } catch (const DecodingError& e) {
                throw DecodingError(std::string(key) + ": " + e.what());
            }
            break;
        }
    }
    if (has(j, "urlFetches"))
        m.urlFetches = decodeList<URLFetchState>(j.at("urlFetches"), "urlFetches", decodeURLFetchState);
    if (has(j, "attachments"))
        m.attachments = decodeList<Attachment>(j.at("attachments"), "attachments", decodeAttachment);
    if (has(j, "annotations"))
        m.annotations = decodeList<Annotation>(j.at("annotations"), "annotations", decodeAnnotation);
    if (const auto reason = optionalString(j, "endReason")) {
        const auto parsed = messageEndReasonFromString(*reason);
        if (!parsed)
            throw DecodingError("key 'endReason': '" + toStd(*reason) + "' is not a reason an answer ends for");
        m.endReason = parsed;
    }
    m.model = optionalString(j, "model");
    m.parentId = optionalString(j, "parentId");
    return m;
}

}  // namespace quorvel
