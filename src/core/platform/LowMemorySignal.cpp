/*
 * One process-wide instance, made on first use, relays warnings to its subscribers.
 */
#include "platform/LowMemorySignal.h"

namespace quorvel {

LowMemorySignal& LowMemorySignal::shared()
{
    static LowMemorySignal signal;
    return signal;
}

void LowMemorySignal::notifyLowMemory()
{
    emit lowMemory();
}

}  // namespace quorvel
