#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

// What a tool server said about itself (its standard error, its logging
// notifications) and what we noticed about it: the last lines only, bounded
// both in count and in bytes, so a chatty server cannot grow the app.
class ServerLog {
public:
    static constexpr int maxLines = 200;
    static constexpr qsizetype maxBytes = 64 * 1024;
    // Longer lines are cut, so one line cannot push out all the others.
    static constexpr qsizetype maxLineLength = 2000;

    void append(QString line);
    QStringList lines() const;
    QString lastLine() const { return m_lines.isEmpty() ? QString() : m_lines.last(); }
    qsizetype size() const { return m_bytes; }

private:
    QList<QString> m_lines;
    qsizetype m_bytes = 0;
};

}  // namespace quorvel
