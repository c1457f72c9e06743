/*
 * Codes Markdown block kinds and content chunks to and from JSON, and keeps a chunk's text either
 * as its own string or as a range of a larger string. A chunk type is written as an object with
 * one key, the kind's case name, whose value is an empty object or, for a code block with a
 * language, holds "language". Decoding matches that key against every kind's case name. An m_size
 * of -1 means all of m_text is the text; shareText sets a range, and setContent goes back to the
 * whole string.
 */
#include "models/ContentChunk.h"

namespace quorvel {

using namespace jsoncoding;

namespace {
// Every kind, walked by decodeContentChunkType to find the one whose case name matches a decoded
// key; a kind left out here could be written but never read back.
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
    // The language is written only for a code block, and only when present, so a paragraph becomes
    // {"paragraph": {}}.
    if (t.kind == ContentChunkType::Kind::codeBlock && t.language)
        value["language"] = toStd(*t.language);
    j = Json::object();
    j[toStd(caseName(t.kind))] = std::move(value);
}

ContentChunk::ContentChunk(QString id, ContentChunkType type, QString content, bool isComplete)
    : id(std::move(id)), type(std::move(type)), isComplete(isComplete), m_text(std::move(content))
{
}

QString ContentChunk::content() const
{
    // With no range, or a range covering all of m_text, the stored string itself is returned; only
    // a true slice builds a new string.
    if (m_size < 0 || (m_offset == 0 && m_size == m_text.size()))
        return m_text;
    return m_text.mid(m_offset, m_size);
}

QStringView ContentChunk::contentView() const
{
    if (m_size < 0)
        return m_text;
    return QStringView(m_text).sliced(m_offset, m_size);
}

void ContentChunk::setContent(QString text)
{
    m_text = std::move(text);
    m_offset = 0;
    m_size = -1;
}

bool ContentChunk::shareText(const QString& whole, qsizetype at)
{
    const QStringView text = contentView();
    // Bounds are checked before slicing: with whole of 10 units, at 7 and a text of 4 units, 10 -
    // 7 < 4, so it refuses.
    if (at < 0 || at > whole.size() || whole.size() - at < text.size())
        return false;
    if (QStringView(whole).sliced(at, text.size()) != text)
        return false;
    // The size is taken before m_text is replaced, because text is a view into the old m_text.
    const qsizetype size = text.size();
    m_text = whole;
    m_offset = at;
    m_size = size;
    return true;
}

bool ContentChunk::operator==(const ContentChunk& o) const
{
    // Texts are compared, not storage, so a sharing chunk equals a copying one with the same text.
    return id == o.id && type == o.type && isComplete == o.isComplete && contentView() == o.contentView();
}

void to_json(Json& j, const ContentChunk& c)
{
    j = Json::object();
    j["id"] = toStd(c.id);
    j["type"] = c.type;
    j["content"] = toStd(c.contentView());
    j["isComplete"] = c.isComplete;
}

ContentChunkType decodeContentChunkType(const Json& j)
{
    requireObject(j, "ContentChunkType");
    // A type must be an object with exactly one key, its case name.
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
        // Prefixes the inner message so the error says it came from the type member.
        throw DecodingError(std::string("type: ") + e.what());
    }
    // setContent clears any range, so a decoded chunk always holds its own text.
    c.setContent(requireString(j, "content"));
    c.isComplete = requireBool(j, "isComplete");
    return c;
}

}  // namespace quorvel
