#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// How long ago `date` was, seen at `now`, in the sidebar's short form: "Just
// now" under a minute (and for dates after now), then whole minutes, hours,
// days, weeks and 30-day months, truncated: "5m ago", "3h ago", "1w ago",
// "2mo ago". An invalid date gives "".
QString relativeTimeString(const QDateTime& date, const QDateTime& now);

// The same for QML.
class RelativeTime : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString text(const QDateTime& date, const QDateTime& now)
    {
        return relativeTimeString(date, now);
    }
};

}  // namespace quorvel
