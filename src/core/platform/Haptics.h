#pragma once

#include <QObject>

namespace quorvel {

// Plays feedback vibrations. Desktop has none: the implementation only counts
// and announces what it would have played, which tests observe.
class Haptics : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void playSuccess();
    int successCount() const { return m_successCount; }

signals:
    void played(const QString& kind);

private:
    int m_successCount = 0;
};

}  // namespace quorvel
