#pragma once

#include <QObject>
#include <QStringList>

namespace quorvel {

// Asks the platform for running time while work finishes in the background.
// Desktop processes are never suspended: this records the open requests so
// tests can see that each begin is matched by an end.
class BackgroundActivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int begin(const QString& name);
    void end(int token);

    QStringList activeNames() const;
    int beginCount() const { return m_beginCount; }

signals:
    void changed();

private:
    QList<std::pair<int, QString>> m_active;
    int m_next = 1;
    int m_beginCount = 0;
};

}  // namespace quorvel
