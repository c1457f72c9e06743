/*
 * Holds only the base class's out-of-line default destructor.
 */
#include "platform/NetworkPathSource.h"

namespace quorvel {

NetworkPathSource::~NetworkPathSource() = default;

}  // namespace quorvel
