/*
 * Tracks open background requests as token and name pairs: begin hands out a fresh token, end
 * removes it, and each change emits changed.
 */
#include "platform/BackgroundActivity.h"

namespace quorvel {

int BackgroundActivity::begin(const QString& name)
{
    const int token = m_next++;
    ++m_beginCount;
    m_active.append({token, name});
    emit changed();
    return token;
}

// An unknown or already-ended token is ignored and emits nothing.
void BackgroundActivity::end(int token)
{
    for (qsizetype i = 0; i < m_active.size(); ++i) {
        if (m_active[i].first == token) {
            m_active.removeAt(i);
            emit changed();
            return;
        }
    }
}

QStringList BackgroundActivity::activeNames() const
{
    QStringList names;
    for (const auto& [token, name] : m_active)
        names << name;
    return names;
}

}  // namespace quorvel
