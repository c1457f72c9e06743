/*
 * Reads one entry of a tools/list answer into a ToolDescription. It rejects entries that are not
 * objects, that lack a name, or whose inputSchema is not an object of type "object", and it puts
 * the reason in problem.
 */
#include "tools/ToolDescription.h"

namespace quorvel {

namespace {

// Missing and non-string values both become an empty string, so a missing name and an empty one
// are rejected alike below.
QString text(const nlohmann::json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

std::optional<ToolDescription> ToolDescription::fromJson(const nlohmann::json& j, QString* problem)
{
    if (!j.is_object()) {
        *problem = QStringLiteral("Left out a tool that is not a JSON object.");
        return std::nullopt;
    }
    ToolDescription tool;
    tool.name = text(j, "name");
    if (tool.name.isEmpty()) {
        *problem = QStringLiteral("Left out a tool without a name.");
        return std::nullopt;
    }
    const auto schema = j.find("inputSchema");
    // value("type", null) gives null when there is no type, which never equals "object":
    // {"type":"object"} passes, while {"properties":{}} is rejected.
    if (schema == j.end() || !schema->is_object() || schema->value("type", nlohmann::json()) != "object") {
        *problem = QStringLiteral("Left out the tool \"%1\": its input schema is not an object.").arg(tool.name);
        return std::nullopt;
    }
    tool.inputSchema = *schema;
    tool.title = text(j, "title");
    if (tool.title.isEmpty()) {
        // The 2025-03-26 revision put the title among the annotations.
        if (const auto annotations = j.find("annotations"); annotations != j.end() && annotations->is_object())
            tool.title = text(*annotations, "title");
    }
    tool.description = text(j, "description");
    // An outputSchema that is not an object is ignored without a word, leaving the field null.
    if (const auto output = j.find("outputSchema"); output != j.end() && output->is_object())
        tool.outputSchema = *output;
    return tool;
}

}  // namespace quorvel
