#include "content/ThinkingStatus.h"

#include <cstdio>

namespace quorvel {

QString ThinkingStatus::statusCase(const QVariant& generationTimeSeconds, bool isStreaming,
                                   const QString& thinkingSummary)
{
    bool isNumber = false;
    if (generationTimeSeconds.isValid() && !generationTimeSeconds.isNull())
        generationTimeSeconds.toDouble(&isNumber);
    if (isNumber)
        return QStringLiteral("thoughtFor");
    if (isStreaming && !thinkingSummary.isEmpty())
        return QStringLiteral("summary");
    return isStreaming ? QStringLiteral("streaming") : QStringLiteral("idle");
}

QString ThinkingStatus::thoughtForText(double seconds)
{
    // The C library's printf, not QString::asprintf: Qt rounds exact halves
    // (3.25) up, printf to even, and the text is printf's.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.1f", seconds);
    return QStringLiteral("Thought for ") + QLatin1String(digits) + QLatin1Char('s');
}

}  // namespace quorvel
