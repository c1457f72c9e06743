#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvel {

// One piece of what a tool returned.
struct ToolContent {
    enum class Kind { text, image, audio, resourceLink, resource };

    Kind kind = Kind::text;
    // text: the text; resource: the resource's text, if it is text.
    QString text;
    // image, audio; resource: its blob. Decoded from base64.
    QByteArray data;
    QString mimeType;
    // resourceLink, resource.
    QString uri;
    // resourceLink.
    QString name;
    QString title;
    QString description;

    // The part in the protocol's own form, binary data as base64.
    nlohmann::json toJson() const;

    bool operator==(const ToolContent&) const = default;
};

// What tools/call answered.
struct ToolCallResult {
    QList<ToolContent> content;
    // Null when the tool gave none.
    nlohmann::json structuredContent;
    // The tool ran and failed; the content says how (for the model to read).
    bool isError = false;

    // The result, and a sentence for each part that was left out; nothing
    // when the answer is not a result at all.
    // The result in the protocol's own form: content, structuredContent, isError.
    nlohmann::json toJson() const;
    static std::optional<ToolCallResult> fromJson(const nlohmann::json& j, QStringList* problems);

    bool operator==(const ToolCallResult&) const = default;
};

}  // namespace quorvel
