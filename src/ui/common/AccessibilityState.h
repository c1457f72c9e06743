#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quorvel {

// Whether an assistive technology (a screen reader) is listening. Views give
// it texts that cost something to make (a long message's shown text) only
// while one is.
class AccessibilityState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    explicit AccessibilityState(QObject* parent = nullptr);
    ~AccessibilityState() override;

    bool active() const;

signals:
    void activeChanged();

private:
    class Watcher;
    std::unique_ptr<Watcher> m_watcher;
};

}  // namespace quorvel
