#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvel {

// One tool a server offers, as tools/list described it.
struct ToolDescription {
    QString name;
    QString title;
    QString description;
    // A JSON Schema whose type is "object".
    nlohmann::json inputSchema;
    // Null when the tool promises no structured result.
    nlohmann::json outputSchema;

    // The tool, or nothing with the sentence saying why it was left out.
    static std::optional<ToolDescription> fromJson(const nlohmann::json& j, QString* problem);

    bool operator==(const ToolDescription&) const = default;
};

}  // namespace quorvel
