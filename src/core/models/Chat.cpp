/*
 * Builds conversations, works out their last activity, creates reverse-ordered ids and title
 * states, and converts conversations to and from Json. decodeChat checks createdAt before
 * converting it, decodes both message lists with one shared time, clears parent ids on the shown
 * path, rejects inconsistent version trees through ChatVersions::problem, and derives the title
 * state when the stored one is missing or unknown.
 */
#include "models/Chat.h"

#include "models/ChatVersions.h"

#include <cmath>

namespace quorvel {

using namespace jsoncoding;

Chat Chat::make(QString id, QString title, QList<Message> messages, QDateTime createdAt, ModelType modelType,
                std::optional<QString> language, std::optional<TitleState> titleState)
{
    Chat c;
    // Derived first, while title and messages are still in the parameters that are moved out
    // below.
    c.titleState = titleState.value_or(deriveTitleState(title, messages));
    c.id = std::move(id);
    c.title = std::move(title);
    c.messages = std::move(messages);
    c.createdAt = std::move(createdAt);
    c.modelType = std::move(modelType);
    c.language = std::move(language);
    return c;
}

QDateTime Chat::lastActivity() const
{
    QDateTime newest;
    // The newest rather than the last: an edited or imported conversation
    // need not be in time order. Versions not shown count too: showing an
    // older one is no writing.
    for (const auto* list : {&messages, &otherVersions})
        for (const Message& m : *list)
            if (m.timestamp.isValid() && (!newest.isValid() || m.timestamp > newest))
                newest = m.timestamp;
    if (newest.isValid())
        return newest;
    // The stored time counts only while messages are not read yet; a conversation with none stored
    // falls back to its creation time.
    if (messages.isEmpty() && storedLastActivity.isValid())
        return storedLastActivity;
    return createdAt;
}

QString Chat::generateReverseId(qint64 timestampMs)
{
    // A later time gives a smaller number, zero-padded to 13 digits: 1700000000000 ms gives
    // 8299999999999. The UUID after the underscore separates ids made in the same millisecond.
    const qint64 reversed = 9999999999999LL - timestampMs;
    return QStringLiteral("%1_%2").arg(reversed, 13, 10, QLatin1Char('0')).arg(newLowercaseUuid());
}

Chat::TitleState Chat::deriveTitleState(const QString& title, qsizetype messageCount)
{
    const QString trimmed = title.trimmed();
    // Compared after trimming, so "  Untitled " is also the placeholder.
    if (trimmed.isEmpty() || trimmed == kPlaceholderTitle)
        return TitleState::placeholder;
    // A real title with messages counts as generated; one on an empty conversation as manual.
    return messageCount > 0 ? TitleState::generated : TitleState::manual;
}

QString toString(Chat::TitleState s)
{
    switch (s) {
    case Chat::TitleState::placeholder: return QStringLiteral("placeholder");
    case Chat::TitleState::generated: return QStringLiteral("generated");
    case Chat::TitleState::manual: return QStringLiteral("manual");
    }
    return {};
}

std::optional<Chat::TitleState> titleStateFromString(const QString& s)
{
    // Inverse of toString, found by trying each state.
    for (auto v : {Chat::TitleState::placeholder, Chat::TitleState::generated, Chat::TitleState::manual})
        if (toString(v) == s)
            return v;
    return std::nullopt;
}

void to_json(Json& j, const Chat& c)
{
    j = Json::object();
    j["id"] = toStd(c.id);
    j["title"] = toStd(c.title);
    j["titleState"] = toStd(toString(c.titleState));
    Json list = Json::array();
    for (const auto& m : c.messages)
        list.push_back(m);
    j["messages"] = std::move(list);
    j["createdAt"] = toReferenceSeconds(c.createdAt);
    j["modelType"] = c.modelType;
    if (c.language)
        j["language"] = toStd(*c.language);
    if (c.serviceId)
        j["serviceId"] = toStd(*c.serviceId);
    // Omitted when empty; decoding leaves the list empty then.
    if (!c.otherVersions.isEmpty()) {
        Json others = Json::array();
        for (const auto& m : c.otherVersions)
            others.push_back(m);
        j["otherVersions"] = std::move(others);
    }
}

Chat decodeChat(const Json& j, const QDateTime& now)
{
    requireObject(j, "Chat");
    Chat c;
    c.id = requireString(j, "id");
    c.title = requireString(j, "title");
    c.messages = decodeList<Message>(require(j, "messages"), "messages",
                                     [&now](const Json& e) { return decodeMessage(e, now); });
    const Json& created = require(j, "createdAt");
    // Rejects non-numbers, NaN, infinities and magnitudes above 1e13 seconds before conversion.
    if (!created.is_number() || !std::isfinite(created.get<double>()) || std::fabs(created.get<double>()) > 1e13)
        throw DecodingError(std::string("key 'createdAt': expected a number of seconds, found ") + typeName(created));
    c.createdAt = fromReferenceSeconds(created.get<double>());
    try {
        c.modelType = decodeModelType(require(j, "modelType"));
    } catch (const DecodingError& e) {
        throw DecodingError(std::string("modelType: ") + e.what());
    }
    c.language = optionalString(j, "language");
    c.serviceId = optionalString(j, "serviceId");
    if (has(j, "otherVersions"))
        c.otherVersions = decodeList<Message>(j.at("otherVersions"), "otherVersions",
                                              [&now](const Json& e) { return decodeMessage(e, now); });
    // On the shown path the order says what each message follows.
    for (Message& m : c.messages)
        m.parentId.reset();
    if (const auto problem = ChatVersions::problem(c))
        throw DecodingError("key 'otherVersions': " + toStd(*problem));
    std::optional<Chat::TitleState> state;
    // A non-string or unrecognised titleState falls through to the derived state.
    if (const auto it = j.find("titleState"); it != j.end() && it->is_string())
        state = titleStateFromString(toQString(it->get_ref<const std::string&>()));
    c.titleState = state.value_or(Chat::deriveTitleState(c.title, c.messages));
    return c;
}

}  // namespace quorvel
