#include "models/ContentChunk.h"

namespace quorvel {

using namespace jsoncoding;

namespace {
constexpr ContentChunkType::Kind kAllKinds[] = {
    ContentChunkType::Kind::paragraph, ContentChunkType::Kind::codeBlock, ContentChunkType::Kind::heading,
    ContentChunkType::Kind::list,      ContentChunkType::Kind::blockquote, ContentChunkType::Kind::table,
    ContentChunkType::Kind::other,
};
}

QString caseName(ContentChunkType::Kind kind)
{
    switch (kind) {
    case ContentChunkType::Kind::paragraph: return QStringLiteral("paragraph");
    case ContentChunkType::Kind::codeBlock: return QStringLiteral("codeBlock");
    case ContentChunkType::Kind::heading: return QStringLiteral("heading");
    case ContentChunkType::Kind::list: return QStringLiteral("list");
    case ContentChunkType::Kind::blockquote: return QStringLiteral("blockquote");
    case ContentChunkType::Kind::table: return QStringLiteral("table");
    case ContentChunkType::Kind::other: return QStringLiteral("other");
    }
    return {};
}

void to_json(Json& j, const ContentChunkType& t)
{
    Json value = Json::object();
    if (t.kind == ContentChunkType::Kind::codeBlock && t.language)
        value["language"] = toStd(*t.language);
    j = Json::object();
    j[toStd(caseName(t.kind))] = std::move(value);
}

void to_json(Json& j, const ContentChunk& c)
{
    j = Json::object();
    j["id"] = toStd(c.id);
    j["type"] = c.type;
    j["content"] = toStd(c.content);
    j["isComplete"] = c.isComplete;
}

ContentChunkType decodeContentChunkType(const Json& j)
{
    requireObject(j, "ContentChunkType");
    if (j.size() != 1)
        throw DecodingError("Invalid number of keys found, expected one.");
    const auto it = j.begin();
    const QString name = toQString(it.key());
    for (auto kind : kAllKinds) {
        if (caseName(kind) != name)
            continue;
        if (!it.value().is_object())
            throw DecodingError("key '" + it.key() + "': expected an object, found " + typeName(it.value()));
        ContentChunkType t{kind, std::nullopt};
        if (kind == ContentChunkType::Kind::codeBlock)
            t.language = optionalString(it.value(), "language");
        return t;
    }
    throw DecodingError("key '" + it.key() + "' names no chunk type");
}

ContentChunk decodeContentChunk(const Json& j)
{
    requireObject(j, "ContentChunk");
    ContentChunk c;
    c.id = requireString(j, "id");
    try {
        c.type = decodeContentChunkType(require(j, "type"));
    } catch (const DecodingError& e) {
        throw DecodingError(std::string("type: ") + e.what());
    }
    c.content = requireString(j, "content");
    c.isComplete = requireBool(j, "isComplete");
    return c;
}

}  // namespace quorvel
