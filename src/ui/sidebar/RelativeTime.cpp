/*
 * Formats an age by taking the first unit whose upper bound exceeds the elapsed seconds and
 * truncating the quotient.
 */
#include "sidebar/RelativeTime.h"

namespace quorvel {

QString relativeTimeString(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || !now.isValid())
        return QString();
    const double seconds = double(date.msecsTo(now)) / 1000.0;
    struct Unit {
        double below;  // seconds; the unit applies under this age
        double length;
        const char* suffix;
    };
    static constexpr Unit units[] = {
        {3600, 60, "m ago"},
        {86400, 3600, "h ago"},
        {604800, 86400, "d ago"},
        {2592000, 604800, "w ago"},
    };
    if (seconds < 60)
        return QStringLiteral("Just now");
    for (const Unit& unit : units) {
        if (seconds < unit.below)
            return QString::number(qint64(seconds / unit.length)) + QLatin1String(unit.suffix);
    }
    return QString::number(qint64(seconds / 2592000)) + QLatin1String("mo ago");
}

}  // namespace quorvel
