#pragma once

namespace quorvel {

// Makes the process-wide core objects reachable from QML as singletons of
// the module Quorvel.Core. Call once before loading QML.
void registerCoreSingletons();

}  // namespace quorvel
