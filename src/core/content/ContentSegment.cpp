/*
 * Gives the lowercase name of a segment kind; values outside the enum read as "markdown".
 */
#include "content/ContentSegment.h"

namespace quorvel {

QString caseName(SegmentKind::Kind kind)
{
    switch (kind) {
    case SegmentKind::Kind::markdown: return QStringLiteral("markdown");
    case SegmentKind::Kind::latex: return QStringLiteral("latex");
    case SegmentKind::Kind::table: return QStringLiteral("table");
    }
    return QStringLiteral("markdown");
}

}  // namespace quorvel
