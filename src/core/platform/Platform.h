#pragma once

#include <functional>
#include <memory>

namespace quorvel {

class AudioRecorder;
class BackgroundActivity;
class Clipboard;
class Clock;
class Haptics;
class MicrophonePermission;
class NetworkPathSource;
class PreferenceStore;
class SecretStore;
class UrlOpener;

// The platform facilities the process-wide objects use. The app installs the
// real ones at start (or its demo ones); tests install fakes. Whatever is not
// installed by first use gets the default implementation.
class Platform {
public:
    static PreferenceStore& preferences();
    // The keyring the keys of the services are kept in (the desktop's, by
    // default).
    static SecretStore& secretStore();
    static Clock& clock();
    static Haptics& haptics();
    static BackgroundActivity& backgroundActivity();
    // Every address from service data is opened through this one.
    static UrlOpener& urlOpener();
    static Clipboard& clipboard();
    // Makes the path source a connectivity monitor watches.
    static std::unique_ptr<NetworkPathSource> makeNetworkPathSource();
    static MicrophonePermission& microphonePermission();
    // Makes the recorder for one recording.
    static std::unique_ptr<AudioRecorder> makeAudioRecorder();

    static void installPreferences(std::shared_ptr<PreferenceStore> store);
    static void installSecretStore(std::shared_ptr<SecretStore> store);
    static void installClock(std::shared_ptr<Clock> clock);
    static void installUrlOpener(std::shared_ptr<UrlOpener> opener);
    static void installClipboard(std::shared_ptr<Clipboard> clipboard);
    static void installNetworkPathSourceFactory(std::function<std::unique_ptr<NetworkPathSource>()> factory);
    static void installMicrophonePermission(std::shared_ptr<MicrophonePermission> permission);
    static void installAudioRecorderFactory(std::function<std::unique_ptr<AudioRecorder>()> factory);
};

}  // namespace quorvel
