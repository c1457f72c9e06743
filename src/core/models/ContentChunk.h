#pragma once

#include <QMetaType>

#include "models/JsonCoding.h"

#include <QString>
#include <QStringView>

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
//
// A finished answer holds its text twice, as the message's `content` and cut
// into these blocks; a block of a finished message may keep its text as a
// range of the message's `content` (see shareText) instead of a copy of its
// own. Either way `content()` is the block's text.
struct ContentChunk {
    QString id;
    ContentChunkType type;
    bool isComplete = false;

    ContentChunk() = default;
    ContentChunk(QString id, ContentChunkType type, QString content, bool isComplete);

    QString content() const;
    // The text without a copy; valid while this chunk lives unchanged.
    QStringView contentView() const;
    qsizetype contentSize() const { return m_size < 0 ? m_text.size() : m_size; }
    void setContent(QString text);

    // Keeps the text as the range of `whole` starting at `at` when `whole`
    // holds exactly this text there, sharing `whole`'s storage; returns
    // whether it does.
    bool shareText(const QString& whole, qsizetype at);
    bool isSharingText() const { return m_size >= 0; }

    bool operator==(const ContentChunk& o) const;

private:
    QString m_text;
    qsizetype m_offset = 0;
    qsizetype m_size = -1;  // -1: the text is all of m_text
};

void to_json(Json& j, const ContentChunkType& t);
void to_json(Json& j, const ContentChunk& c);
ContentChunkType decodeContentChunkType(const Json& j);
ContentChunk decodeContentChunk(const Json& j);

}  // namespace quorvel

// A message's chunks travel to the views as one shared value.
Q_DECLARE_METATYPE(QList<quorvel::ContentChunk>)
