/*
 * Converts a tool's answer to tools/call between JSON and ToolCallResult, and turns each content
 * part back into JSON. fromJson walks the content array and looks up each part's "type" in a
 * static table of decoder functions. A decoder returns nothing when a field it needs is missing or
 * malformed. Such parts, and parts of unknown type, are dropped with a sentence added to problems,
 * so one bad part never costs the whole result. toJson writes the same field names back, encoding
 * binary data as base64 and leaving out optional strings that are empty.
 */
#include "tools/ToolCallResult.h"

#include <QHash>

namespace quorvel {

namespace {

using nlohmann::json;

// Gives nothing when the key is absent or not a string, so callers can tell a missing field from
// one that is present but empty.
std::optional<QString> text(const json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QByteArray> base64(const json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    const auto& encoded = it->get_ref<const std::string&>();
    // With AbortOnBase64DecodingErrors any invalid input fails the decode, so a part with damaged
    // data is dropped rather than kept with partial bytes.
    auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(encoded), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<ToolContent> decodeText(const json& j)
{
    auto value = text(j, "text");
    if (!value)
        return std::nullopt;
    ToolContent c;
    c.kind = ToolContent::Kind::text;
    c.text = *value;
    return c;
}

// Image and audio parts share this: both need data and a mime type, and lacking either drops the
// part.
std::optional<ToolContent> decodeMedia(const json& j, ToolContent::Kind kind)
{
    auto data = base64(j, "data");
    auto mimeType = text(j, "mimeType");
    if (!data || !mimeType)
        return std::nullopt;
    ToolContent c;
    c.kind = kind;
    c.data = *data;
    c.mimeType = *mimeType;
    return c;
}

std::optional<ToolContent> decodeImage(const json& j)
{
    return decodeMedia(j, ToolContent::Kind::image);
}

std::optional<ToolContent> decodeAudio(const json& j)
{
    return decodeMedia(j, ToolContent::Kind::audio);
}

// Only uri and name are required; title, description and mimeType become empty strings when
// absent.
std::optional<ToolContent> decodeLink(const json& j)
{
    auto uri = text(j, "uri");
    auto name = text(j, "name");
    if (!uri || !name)
        return std::nullopt;
    ToolContent c;
    c.kind = ToolContent::Kind::resourceLink;
    c.uri = *uri;
    c.name = *name;
    c.title = text(j, "title").value_or(QString());
    c.description = text(j, "description").value_or(QString());
    c.mimeType = text(j, "mimeType").value_or(QString());
    return c;
}

std::optional<ToolContent> decodeResource(const json& j)
{
    const auto resource = j.find("resource");
    if (resource == j.end() || !resource->is_object())
        return std::nullopt;
    auto uri = text(*resource, "uri");
    if (!uri)
        return std::nullopt;
    ToolContent c;
    c.kind = ToolContent::Kind::resource;
    c.uri = *uri;
    c.mimeType = text(*resource, "mimeType").value_or(QString());
    // Text wins when a resource has both text and blob; a resource with neither is dropped. An
    // empty text string still counts as text.
    if (auto body = text(*resource, "text"))
        c.text = *body;
    else if (auto blob = base64(*resource, "blob"))
        c.data = *blob;
    else
        return std::nullopt;
    return c;
}

using Decoder = std::optional<ToolContent> (*)(const json&);

// One row per content type the protocol defines.
const QHash<QString, Decoder>& decoders()
{
    // Built once on first use; the keys are the protocol's "type" values exactly as they appear in
    // the JSON.
    static const QHash<QString, Decoder> table = {
        {QStringLiteral("text"), &decodeText},         {QStringLiteral("image"), &decodeImage},
        {QStringLiteral("audio"), &decodeAudio},       {QStringLiteral("resource_link"), &decodeLink},
        {QStringLiteral("resource"), &decodeResource},
    };
    return table;
}

}  // namespace

// problems is written to whenever a part is dropped, so callers must pass a list even when they
// ignore it.
std::optional<ToolCallResult> ToolCallResult::fromJson(const json& j, QStringList* problems)
{
    if (!j.is_object())
        return std::nullopt;
    ToolCallResult result;
    const auto content = j.find("content");
    // A content field that is not an array rejects the whole answer, while a missing one just
    // leaves the content list empty.
    if (content != j.end() && !content->is_array())
        return std::nullopt;
    if (content != j.end()) {
        for (const json& item : *content) {
            // A part that is not an object, or has no string "type", gets no decoder and is
            // reported as of unknown type "(none)".
            const auto type = item.is_object() ? text(item, "type") : std::nullopt;
            const auto decoder = type ? decoders().constFind(*type) : decoders().cend();
            if (decoder == decoders().cend()) {
                *problems << QStringLiteral("Left out a part of a tool's result of unknown type %1.")
                                 .arg(type.value_or(QStringLiteral("(none)")));
                continue;
            }
            if (auto piece = (*decoder)(item))
                result.content << std::move(*piece);
            else
                *problems
                    << QStringLiteral("Left out a %1 part of a tool's result that lacks what it needs.").arg(*type);
        }
    }
    // A null structuredContent is treated as absent, leaving the field null, which means "none".
    if (const auto structured = j.find("structuredContent"); structured != j.end() && !structured->is_null())
        result.structuredContent = *structured;
    // An isError that is not a boolean is ignored, leaving the result marked as not an error.
    if (const auto isError = j.find("isError"); isError != j.end() && isError->is_boolean())
        result.isError = isError->get<bool>();
    return result;
}

json ToolContent::toJson() const
{
    // Writes a key only when its value is non-empty, so optional fields are omitted rather than
    // sent as "".
    const auto put = [](json& j, const char* key, const QString& value) {
        if (!value.isEmpty())
            j[key] = value.toStdString();
    };
    json j = json::object();
    switch (kind) {
    case Kind::text:
        j["type"] = "text";
        // Text is always written, even when empty, because the protocol's text part requires it.
        j["text"] = text.toStdString();
        break;
    case Kind::image:
    case Kind::audio:
        j["type"] = kind == Kind::image ? "image" : "audio";
        j["data"] = data.toBase64().toStdString();
        j["mimeType"] = mimeType.toStdString();
        break;
    case Kind::resourceLink:
        j["type"] = "resource_link";
        j["uri"] = uri.toStdString();
        j["name"] = name.toStdString();
        put(j, "title", title);
        put(j, "description", description);
        put(j, "mimeType", mimeType);
        break;
    case Kind::resource: {
        json resource = {{"uri", uri.toStdString()}};
        put(resource, "mimeType", mimeType);
        // A resource is text or a blob (an empty blob reads back as empty text).
        if (!data.isEmpty())
            resource["blob"] = data.toBase64().toStdString();
        else
            resource["text"] = text.toStdString();
        j["type"] = "resource";
        j["resource"] = std::move(resource);
        break;
    }
    }
    return j;
}

json ToolCallResult::toJson() const
{
    json parts = json::array();
    for (const auto& part : content)
        parts.push_back(part.toJson());
    // structuredContent is written even when it is null, so that key is always present, as JSON
    // null when the tool gave none.
    return {{"content", std::move(parts)}, {"structuredContent", structuredContent}, {"isError", isError}};
}

}  // namespace quorvel
