/*
 * Plays the success vibration through the platform haptics, unless the haptic-feedback preference
 * is false; the three-argument form receives its store and player from the caller.
 */
#include "config/HapticFeedback.h"

#include "config/SettingsManager.h"
#include "platform/Haptics.h"
#include "platform/Platform.h"
#include "platform/PreferenceStore.h"

namespace quorvel {

void HapticFeedback::trigger(FeedbackType type)
{
    // Forwards the platform's own preference store and haptics player.
    trigger(type, Platform::preferences(), Platform::haptics());
}

void HapticFeedback::trigger(FeedbackType type, const PreferenceStore& preferences, Haptics& haptics)
{
    if (preferences.boolValue(SettingsManager::kHapticFeedbackEnabledKey) == false)
        return;
    switch (type) {
    case FeedbackType::success: haptics.playSuccess(); break;
    }
}

}  // namespace quorvel
