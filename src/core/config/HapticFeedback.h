#pragma once

namespace quorvel {

class Haptics;
class PreferenceStore;

// Plays a feedback vibration when the user's preference allows it.
class HapticFeedback {
public:
    enum class FeedbackType { success };

    // Reads "hapticFeedbackEnabled" from the store itself: only a stored
    // Boolean false silences it.
    static void trigger(FeedbackType type);
    static void trigger(FeedbackType type, const PreferenceStore& preferences, Haptics& haptics);
};

}  // namespace quorvel
