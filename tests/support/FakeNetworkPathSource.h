#pragma once

#include "platform/NetworkPathSource.h"

namespace quorvel::test {

// A path source a test drives: send() reports a path update as the platform
// would, from the calling thread.
class FakeNetworkPathSource final : public NetworkPathSource {
    Q_OBJECT
public:
    using NetworkPathSource::NetworkPathSource;
    void start() override { started = true; }
    void stop() override { stopped = true; }
    void send(bool satisfied) { emit pathUpdated(satisfied); }

    bool started = false;
    bool stopped = false;
};

}  // namespace quorvel::test
