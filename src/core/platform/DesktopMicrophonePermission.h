#pragma once

#include "platform/MicrophonePermission.h"

namespace quorvel {

// A desktop has no permission prompt: recording is allowed whenever an audio
// input exists. The list of inputs is read afresh on every request, since it
// is not kept current on every system.
class DesktopMicrophonePermission : public MicrophonePermission {
public:
    void request(QObject* context, std::function<void(bool granted)> answer) override;
};

}  // namespace quorvel
