/*
 * Each facility sits in one function-local Installed record, created on first call. A getter
 * returns the installed object, or creates the default one the first time when none is installed;
 * an install function replaces the slot. Slots are shared pointers, so a replaced object is
 * destroyed once nothing else shares it. A reference taken earlier from a getter refers to the
 * object installed at that time, so installs belong before first use. Network path sources and
 * audio recorders are made fresh on each call. Haptics and background activity are fixed statics
 * with no install.
 */
#include "platform/Platform.h"

#include "platform/AudioRecorder.h"
#include "platform/BackgroundActivity.h"
#include "platform/Clipboard.h"
#include "platform/DesktopMicrophonePermission.h"
#include "platform/GStreamerAudioRecorder.h"
#include "platform/Haptics.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/QtKeychainSecretStore.h"
#include "platform/QtNetworkPathSource.h"
#include "platform/SystemClock.h"
#include "platform/UrlOpener.h"

namespace quorvel {

namespace {
// An empty slot means not installed; installing an empty pointer or function resets the slot, so
// the next use makes the default again.
struct Installed {
    std::shared_ptr<PreferenceStore> preferences;
    std::shared_ptr<SecretStore> secretStore;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<Clipboard> clipboard;
    std::function<std::unique_ptr<NetworkPathSource>()> pathSourceFactory;
    std::shared_ptr<MicrophonePermission> microphonePermission;
    std::function<std::unique_ptr<AudioRecorder>()> recorderFactory;
};

Installed& installed()
{
    static Installed s;
    return s;
}
}  // namespace

PreferenceStore& Platform::preferences()
{
    auto& s = installed();
    // Created lazily, so the default file is read only when preferences are first used and no
    // store was installed before.
    if (!s.preferences)
        s.preferences = std::make_shared<JsonPreferenceStore>(JsonPreferenceStore::defaultFilePath());
    return *s.preferences;
}

SecretStore& Platform::secretStore()
{
    auto& s = installed();
    if (!s.secretStore)
        s.secretStore = std::make_shared<QtKeychainSecretStore>();
    return *s.secretStore;
}

void Platform::installSecretStore(std::shared_ptr<SecretStore> store)
{
    installed().secretStore = std::move(store);
}

Clock& Platform::clock()
{
    auto& s = installed();
    if (!s.clock)
        s.clock = std::make_shared<SystemClock>();
    return *s.clock;
}

Haptics& Platform::haptics()
{
    // Not part of Installed: a single static instance that no install function can replace.
    static Haptics haptics;
    return haptics;
}

UrlOpener& Platform::urlOpener()
{
    auto& s = installed();
    if (!s.urlOpener)
        s.urlOpener = std::make_shared<DesktopUrlOpener>();
    return *s.urlOpener;
}

void Platform::installUrlOpener(std::shared_ptr<UrlOpener> opener)
{
    installed().urlOpener = std::move(opener);
}

Clipboard& Platform::clipboard()
{
    auto& s = installed();
    if (!s.clipboard)
        s.clipboard = std::make_shared<SystemClipboard>();
    return *s.clipboard;
}

void Platform::installClipboard(std::shared_ptr<Clipboard> clipboard)
{
    installed().clipboard = std::move(clipboard);
}

BackgroundActivity& Platform::backgroundActivity()
{
    static BackgroundActivity activity;
    return activity;
}

std::unique_ptr<NetworkPathSource> Platform::makeNetworkPathSource()
{
    auto& s = installed();
    // With no factory set, falls back to the Qt monitor; each call returns a new object that the
    // caller owns.
    if (s.pathSourceFactory)
        return s.pathSourceFactory();
    return std::make_unique<QtNetworkPathSource>();
}

void Platform::installPreferences(std::shared_ptr<PreferenceStore> store)
{
    installed().preferences = std::move(store);
}

void Platform::installClock(std::shared_ptr<Clock> clock)
{
    installed().clock = std::move(clock);
}

void Platform::installNetworkPathSourceFactory(std::function<std::unique_ptr<NetworkPathSource>()> factory)
{
    installed().pathSourceFactory = std::move(factory);
}

MicrophonePermission& Platform::microphonePermission()
{
    auto& s = installed();
    if (!s.microphonePermission)
        s.microphonePermission = std::make_shared<DesktopMicrophonePermission>();
    return *s.microphonePermission;
}

std::unique_ptr<AudioRecorder> Platform::makeAudioRecorder()
{
    auto& s = installed();
    if (s.recorderFactory)
        return s.recorderFactory();
    return std::make_unique<GStreamerAudioRecorder>();
}

void Platform::installMicrophonePermission(std::shared_ptr<MicrophonePermission> permission)
{
    installed().microphonePermission = std::move(permission);
}

void Platform::installAudioRecorderFactory(std::function<std::unique_ptr<AudioRecorder>()> factory)
{
    installed().recorderFactory = std::move(factory);
}

}  // namespace quorvel
