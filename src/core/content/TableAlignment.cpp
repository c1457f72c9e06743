/*
 * Converts table alignments to and from their case names; tableAlignmentFromName matches the names
 * exactly and gives nothing for any other text.
 */
#include "content/TableAlignment.h"

namespace quorvel {

QString caseName(TableAlignment alignment)
{
    switch (alignment) {
    case TableAlignment::leading: return QStringLiteral("leading");
    case TableAlignment::center: return QStringLiteral("center");
    case TableAlignment::trailing: return QStringLiteral("trailing");
    }
    // Reached only for a value outside the three cases.
    return QStringLiteral("leading");
}

std::optional<TableAlignment> tableAlignmentFromName(const QString& name)
{
    for (TableAlignment a : {TableAlignment::leading, TableAlignment::center, TableAlignment::trailing}) {
        if (caseName(a) == name)
            return a;
    }
    return std::nullopt;
}

}  // namespace quorvel
