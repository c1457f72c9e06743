/*
 * Turns a CreateModelResponseQuery into the JSON body of a Chat Completions request. body builds
 * the messages in order from the instructions and then from either the plain text input or the
 * easy input messages, and adds the model, stream and sampling members. encoded serializes that
 * body to bytes. The helpers map roles and content parts to the chat forms.
 */
#include "client/ChatCompletionsQuery.h"

#include <QStringList>

namespace quorvel {

using Q = CreateModelResponseQuery;
using jsoncoding::toStd;

namespace {

const char* roleText(Q::EasyInputMessage::Role role)
{
    // Both system and developer map to "system"; the return after the switch only covers a value
    // outside the enum.
    switch (role) {
    case Q::EasyInputMessage::Role::user: return "user";
    case Q::EasyInputMessage::Role::assistant: return "assistant";
    case Q::EasyInputMessage::Role::system:
    case Q::EasyInputMessage::Role::developer: return "system";
    }
    return "user";
}

// A part list with no image or file is sent as one text: the one form of
// content every service of this protocol reads, for every role.
Json content(const QList<Q::InputContent>& parts)
{
    // Text parts "a" and "b" become the single string "a\nb". An empty part list also counts as
    // text only, because all_of is true on an empty range, and so becomes the empty string.
    const bool onlyText = std::all_of(parts.begin(), parts.end(),
                                      [](const Q::InputContent& p) { return std::holds_alternative<Q::InputText>(p); });
    if (onlyText) {
        QStringList texts;
        for (const auto& part : parts)
            texts << std::get<Q::InputText>(part).text;
        return toStd(texts.join(QLatin1Char('\n')));
    }
    Json list = Json::array();
    for (const auto& part : parts) {
        if (const auto* text = std::get_if<Q::InputText>(&part)) {
            list.push_back(Json{{"type", "text"}, {"text", toStd(text->text)}});
        } else if (const auto* image = std::get_if<Q::InputImage>(&part)) {
            // An image known only by an uploaded file's id has no form here.
            if (!image->imageUrl)
                continue;
            Json url = Json{{"url", toStd(*image->imageUrl)}};
            // Detail auto leaves the detail member out.
            if (image->detail == Q::InputImage::Detail::high)
                url["detail"] = "high";
            else if (image->detail == Q::InputImage::Detail::low)
                url["detail"] = "low";
            list.push_back(Json{{"type", "image_url"}, {"image_url", std::move(url)}});
        } else if (const auto* file = std::get_if<Q::InputFile>(&part)) {
            // Each file member is copied only when set, so a file with none of them is still sent
            // as {"type":"file","file":{}}.
            Json f = Json::object();
            if (file->fileData)
                f["file_data"] = toStd(*file->fileData);
            if (file->fileId)
                f["file_id"] = toStd(*file->fileId);
            if (file->filename)
                f["filename"] = toStd(*file->filename);
            list.push_back(Json{{"type", "file"}, {"file", std::move(f)}});
        }
    }
    return list;
}

Json message(const char* role, Json content)
{
    Json m = Json::object();
    m["role"] = role;
    m["content"] = std::move(content);
    return m;
}

}  // namespace

Json ChatCompletionsQuery::body(const Q& query)
{
    Json messages = Json::array();
    // The system message always comes first, before any input message.
    if (query.instructions)
        messages.push_back(message("system", toStd(*query.instructions)));
    if (const auto* text = std::get_if<QString>(&query.input)) {
        messages.push_back(message("user", toStd(*text)));
    } else {
        for (const auto& item : std::get<QList<Q::InputItem>>(query.input)) {
            // Input items other than easy input messages have no chat form and are skipped.
            const auto* m = std::get_if<Q::EasyInputMessage>(&item);
            if (!m)
                continue;
            if (const auto* text = std::get_if<QString>(&m->content))
                messages.push_back(message(roleText(m->role), toStd(*text)));
            else
                messages.push_back(message(roleText(m->role), content(std::get<QList<Q::InputContent>>(m->content))));
        }
    }

    Json j = Json::object();
    j["model"] = toStd(query.model);
    j["messages"] = std::move(messages);
    // A stream set to false is still sent as "stream": false, and stream_options is added only for
    // true; an unset stream leaves both members out.
    if (query.stream) {
        j["stream"] = *query.stream;
        if (*query.stream)
            j["stream_options"] = Json{{"include_usage", true}};
    }
    if (query.maxOutputTokens)
        j["max_tokens"] = *query.maxOutputTokens;
    if (query.temperature)
        j["temperature"] = *query.temperature;
    if (query.topP)
        j["top_p"] = *query.topP;
    if (query.user)
        j["user"] = toStd(*query.user);
    return j;
}

QByteArray ChatCompletionsQuery::encoded(const Q& query)
{
    // dump with no indent argument gives compact JSON.
    const std::string s = body(query).dump();
    return QByteArray(s.data(), qsizetype(s.size()));
}

}  // namespace quorvel
