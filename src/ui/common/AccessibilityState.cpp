/*
 * Reports QAccessible's active flag. A nested observer registers with QAccessible while the state
 * object lives and turns each activation change into activeChanged.
 */
#include "common/AccessibilityState.h"

#include <QAccessible>

namespace quorvel {

class AccessibilityState::Watcher : public QAccessible::ActivationObserver {
public:
    explicit Watcher(AccessibilityState& state) : m_state(state) { QAccessible::installActivationObserver(this); }
    // The observer unregisters when destroyed, so QAccessible never calls one that is gone.
    ~Watcher() override { QAccessible::removeActivationObserver(this); }
    void accessibilityActiveChanged(bool) override { emit m_state.activeChanged(); }

private:
    AccessibilityState& m_state;
};

AccessibilityState::AccessibilityState(QObject* parent) : QObject(parent), m_watcher(std::make_unique<Watcher>(*this))
{
}

AccessibilityState::~AccessibilityState() = default;

bool AccessibilityState::active() const
{
    return QAccessible::isActive();
}

}  // namespace quorvel
