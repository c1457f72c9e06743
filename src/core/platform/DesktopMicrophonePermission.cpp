/*
 * Grants microphone use whenever an audio input is listed, answering through a zero-delay timer so
 * the reply comes after request returns and is dropped if context dies first.
 */
#include "platform/DesktopMicrophonePermission.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTimer>

namespace quorvel {

void DesktopMicrophonePermission::request(QObject* context, std::function<void(bool granted)> answer)
{
    const bool granted = !QMediaDevices::audioInputs().isEmpty();
    QTimer::singleShot(0, context, [answer = std::move(answer), granted] { answer(granted); });
}

}  // namespace quorvel
