#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// Horizontal alignment of a table column, as its delimiter row asks.
enum class TableAlignment { leading, center, trailing };

// The case name ("leading", "center", "trailing").
QString caseName(TableAlignment alignment);
std::optional<TableAlignment> tableAlignmentFromName(const QString& name);

}  // namespace quorvel
