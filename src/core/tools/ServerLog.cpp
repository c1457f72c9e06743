/*
 * Keeps a server's most recent log lines. Lines longer than 2000 characters are cut, and the
 * oldest lines are dropped while there are more than 200 or more than 64 KiB, counted as two bytes
 * per UTF-16 unit. The newest line is always kept.
 */
#include "tools/ServerLog.h"

namespace quorvel {

void ServerLog::append(QString line)
{
    if (line.size() > maxLineLength) {
        line.truncate(maxLineLength);
        line += QStringLiteral("…");
    }
    m_bytes += line.size() * qsizetype(sizeof(QChar));
    m_lines.append(std::move(line));
    while (m_lines.size() > maxLines || (m_bytes > maxBytes && m_lines.size() > 1)) {
        m_bytes -= m_lines.first().size() * qsizetype(sizeof(QChar));
        m_lines.removeFirst();
    }
}

QStringList ServerLog::lines() const
{
    return m_lines;
}

}  // namespace quorvel
