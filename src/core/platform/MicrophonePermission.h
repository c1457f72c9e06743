#pragma once

#include <QObject>

#include <functional>

namespace quorvel {

// Whether the app may record audio. Where the platform asks the user, it asks
// only the first time.
class MicrophonePermission {
public:
    virtual ~MicrophonePermission() = default;
    // Answers later, on the context object's thread, unless the context is
    // gone by then.
    virtual void request(QObject* context, std::function<void(bool granted)> answer) = 0;
};

}  // namespace quorvel
