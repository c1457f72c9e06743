#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace quorvel::test {

// Gone, or dead and waiting to be reaped by whoever inherited it.
inline bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end < 0 || text.mid(end + 2, 1) == "Z";
}

}  // namespace quorvel::test
