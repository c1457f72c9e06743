// quorvel-tool table: parses table lines as the segmenter hands them over.
#include "tool/ToolCommand.h"

#include "content/ParsedTable.h"
#include "models/JsonCoding.h"

namespace quorvel::tool {

// Builds an object with headers, alignments and rows, each array keeping the table's own order.
// Alignments become their caseName strings, and each row becomes an array of cell strings.
Json tableToJson(const ParsedTable& table)
{
    Json alignments = Json::array();
    for (TableAlignment a : table.alignments)
        alignments.push_back(caseName(a).toStdString());
    Json rows = Json::array();
    for (const QStringList& row : table.rows) {
        Json cells = Json::array();
        for (const QString& cell : row)
            cells.push_back(cell.toStdString());
        rows.push_back(std::move(cells));
    }
    Json headers = Json::array();
    for (const QString& header : table.headers)
        headers.push_back(header.toStdString());
    return Json{{"headers", std::move(headers)}, {"alignments", std::move(alignments)}, {"rows", std::move(rows)}};
}

namespace {

int run(const QStringList& args)
{
    if (!args.isEmpty())
        return usageError("table: takes no arguments; the lines come as a JSON array on stdin");
    std::string parseError;
    const auto json = parseJsonInput(readStdin(), &parseError);
    if (!json)
        return failure("The input is not JSON: " + parseError);
    // An array such as ["| a | b |","|---|---|","| 1 | 2 |"] passes. An object or a bare string
    // stops here, before any line is read.
    if (!json->is_array())
        return failure("The input must be a JSON array of lines");
    QStringList lines;
    for (const Json& line : *json) {
        // A single non-string entry ends the command with an error rather than being skipped, so
        // parseTable only ever sees the lines exactly as given.
        if (!line.is_string())
            return failure("Every line must be a string");
        lines.append(QString::fromStdString(line.get<std::string>()));
    }
    const auto table = ParsedTable::parseTable(lines);
    // When parseTable finds no table, the output is a null line and the exit status is still
    // success. Callers therefore tell "not a table" from a failure by the output, not the status.
    writeJson(table ? tableToJson(*table) : Json(nullptr));
    return kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(table, "table", "table  < JSON array of lines", run);

}  // namespace quorvel::tool
