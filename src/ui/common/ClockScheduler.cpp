/*
 * Runs QML callbacks after a delay on the platform clock, with this object as the context of each
 * run.
 */
#include "common/ClockScheduler.h"

#include "platform/Clock.h"
#include "platform/Platform.h"

namespace quorvel {

void ClockScheduler::after(int ms, const QJSValue& callback)
{
    if (!callback.isCallable())
        return;
    // Negative delays run as 0.
    Platform::clock().schedule(std::chrono::milliseconds(std::max(0, ms)), this,
                               [callback]() mutable { callback.call(); });
}

}  // namespace quorvel
