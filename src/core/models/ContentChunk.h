#pragma once

#include "models/JsonCoding.h"

#include <QString>

#include <optional>

namespace quorvel {

// The kind of a Markdown block. Only a code block carries a value: its
// language (the fence's info string), absent when the fence had none.
struct ContentChunkType {
    enum class Kind { paragraph, codeBlock, heading, list, blockquote, table, other };

    Kind kind = Kind::paragraph;
    std::optional<QString> language;

    static ContentChunkType paragraph() { return {Kind::paragraph, std::nullopt}; }
    static ContentChunkType codeBlock(std::optional<QString> language = std::nullopt)
    {
        return {Kind::codeBlock, std::move(language)};
    }
    static ContentChunkType heading() { return {Kind::heading, std::nullopt}; }
    static ContentChunkType list() { return {Kind::list, std::nullopt}; }
    static ContentChunkType blockquote() { return {Kind::blockquote, std::nullopt}; }
    static ContentChunkType table() { return {Kind::table, std::nullopt}; }
    static ContentChunkType other() { return {Kind::other, std::nullopt}; }

    bool operator==(const ContentChunkType& o) const
    {
        return kind == o.kind && (kind != Kind::codeBlock || language == o.language);
    }
};

QString caseName(ContentChunkType::Kind kind);

// One block of answer text.
struct ContentChunk {
    QString id;
    ContentChunkType type;
    QString content;
    bool isComplete = false;
    bool operator==(const ContentChunk&) const = default;
};

void to_json(Json& j, const ContentChunkType& t);
void to_json(Json& j, const ContentChunk& c);
ContentChunkType decodeContentChunkType(const Json& j);
ContentChunk decodeContentChunk(const Json& j);

}  // namespace quorvel
