/*
 * Writes a CreateModelResponseQuery as the JSON body of a request. Each toJson overload turns one
 * level of the query into Json, and the query's own overload calls down through input items,
 * messages, content parts and tools. Optional members pass through putOptional, so unset ones
 * leave their key out rather than writing null. Items and tools held as raw Json are copied as
 * given, and encoded turns the whole object into the body bytes.
 */
#include "client/CreateModelResponseQuery.h"

namespace quorvel {

using jsoncoding::toStd;
using Q = CreateModelResponseQuery;

namespace {
const char* roleText(Q::EasyInputMessage::Role role)
{
    switch (role) {
    case Q::EasyInputMessage::Role::user: return "user";
    case Q::EasyInputMessage::Role::assistant: return "assistant";
    case Q::EasyInputMessage::Role::system: return "system";
    case Q::EasyInputMessage::Role::developer: return "developer";
    }
    // Reached only for a Role value outside the four enumerators; it keeps the function returning
    // a value.
    return "user";
}

const char* detailText(Q::InputImage::Detail detail)
{
    switch (detail) {
    case Q::InputImage::Detail::high: return "high";
    case Q::InputImage::Detail::low: return "low";
    case Q::InputImage::Detail::auto_: return "auto";
    }
    return "auto";
}

// Serves optional members whose value the Json type takes directly; the QString overload below is
// the exact match for optional<QString> and converts through toStd.
template <typename T> void putOptional(Json& j, const char* key, const std::optional<T>& value)
{
    if (value)
        j[key] = *value;
}

void putOptional(Json& j, const char* key, const std::optional<QString>& value)
{
    if (value)
        j[key] = toStd(*value);
}
}  // namespace

Json toJson(const Q::InputContent& c)
{
    Json j;
    j = Json::object();
    if (const auto* t = std::get_if<Q::InputText>(&c)) {
        j["type"] = "input_text";
        j["text"] = toStd(t->text);
    } else if (const auto* i = std::get_if<Q::InputImage>(&c)) {
        j["type"] = "input_image";
        putOptional(j, "image_url", i->imageUrl);
        putOptional(j, "file_id", i->fileId);
        j["detail"] = detailText(i->detail);
    } else if (const auto* f = std::get_if<Q::InputFile>(&c)) {
        j["type"] = "input_file";
        putOptional(j, "file_data", f->fileData);
        putOptional(j, "file_id", f->fileId);
        putOptional(j, "file_url", f->fileUrl);
        putOptional(j, "filename", f->filename);
    }
    return j;
}

Json toJson(const Q::EasyInputMessage& m)
{
    Json j;
    j = Json::object();
    j["role"] = roleText(m.role);
    // A QString content writes as a bare JSON string; a list writes as an array, so an empty list
    // still gives "content": [].
    if (const auto* text = std::get_if<QString>(&m.content)) {
        j["content"] = toStd(*text);
    } else {
        Json list = Json::array();
        for (const auto& part : std::get<QList<Q::InputContent>>(m.content))
            list.push_back(toJson(part));
        j["content"] = std::move(list);
    }
    // type defaults to "message"; setting it to nullopt leaves the key out of the message.
    putOptional(j, "type", m.type);
    return j;
}

Json toJson(const Q::InputItem& i)
{
    Json j;
    if (const auto* m = std::get_if<Q::EasyInputMessage>(&i)) {
        j = toJson(*m);
    } else if (const auto* item = std::get_if<Q::Item>(&i)) {
        // The raw item is copied unchanged, so whatever Json it holds, however shaped, goes on the
        // wire.
        j = item->json;
    } else {
        // The only alternative left is ItemReference, so std::get here cannot throw.
        j = Json{{"type", "item_reference"}, {"id", toStd(std::get<Q::ItemReference>(i).id)}};
    }
    return j;
}

Json toJson(const Q::Tool& t)
{
    Json j;
    if (const auto* web = std::get_if<Q::WebSearchTool>(&t)) {
        j = Json::object();
        j["type"] = toStd(web->type);
        putOptional(j, "user_location", web->userLocation);
        putOptional(j, "search_context_size", web->searchContextSize);
    } else {
        j = std::get<Q::OtherTool>(t).json;
    }
    return j;
}

Json toJson(const Q& q)
{
    Json j;
    j = Json::object();
    // input defaults to an empty list, so an unset input writes "input": [] rather than leaving
    // the key out.
    if (const auto* text = std::get_if<QString>(&q.input)) {
        j["input"] = toStd(*text);
    } else {
        Json list = Json::array();
        for (const auto& item : std::get<QList<Q::InputItem>>(q.input))
            list.push_back(toJson(item));
        j["input"] = std::move(list);
    }
    // model is always written, even when empty, unlike the optional members that follow.
    j["model"] = toStd(q.model);
    putOptional(j, "instructions", q.instructions);
    putOptional(j, "max_output_tokens", q.maxOutputTokens);
    putOptional(j, "stream", q.stream);
    if (q.tools) {
        Json list = Json::array();
        for (const auto& tool : *q.tools)
            list.push_back(toJson(tool));
        j["tools"] = std::move(list);
    }
    if (q.include) {
        Json list = Json::array();
        for (const auto& s : *q.include)
            list.push_back(toStd(s));
        j["include"] = std::move(list);
    }
    putOptional(j, "background", q.background);
    if (q.metadata) {
        Json map = Json::object();
        for (const auto& [k, v] : *q.metadata)
            map[toStd(k)] = toStd(v);
        j["metadata"] = std::move(map);
    }
    putOptional(j, "parallel_tool_calls", q.parallelToolCalls);
    putOptional(j, "previous_response_id", q.previousResponseId);
    putOptional(j, "prompt", q.prompt);
    putOptional(j, "reasoning", q.reasoning);
    putOptional(j, "service_tier", q.serviceTier);
    putOptional(j, "store", q.store);
    putOptional(j, "temperature", q.temperature);
    putOptional(j, "text", q.text);
    putOptional(j, "tool_choice", q.toolChoice);
    putOptional(j, "top_p", q.topP);
    putOptional(j, "truncation", q.truncation);
    putOptional(j, "user", q.user);
    return j;
}

QByteArray CreateModelResponseQuery::encoded() const
{
    // The QByteArray takes its size from the string rather than stopping at a zero byte, so the
    // whole dumped text is kept.
    const std::string s = toJson(*this).dump();
    return QByteArray(s.data(), qsizetype(s.size()));
}

}  // namespace quorvel
