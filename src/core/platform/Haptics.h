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
    // A light impact of the given intensity (0 to 1).
    void playImpact(double intensity);
    int successCount() const { return m_successCount; }
    int impactCount() const { return m_impactCount; }

signals:
    void played(const QString& kind);

private:
    int m_successCount = 0;
    int m_impactCount = 0;
};

}  // namespace quorvel
