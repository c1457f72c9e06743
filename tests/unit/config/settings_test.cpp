// User preferences: defaults, wrong stored types, writes at every set, and
// the haptic gate.
#include "config/HapticFeedback.h"
#include "config/SettingsManager.h"
#include "platform/Haptics.h"
#include "platform/JsonPreferenceStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace quorvel;

TEST(SettingsManager, DefaultsOnEmptyStore)
{
    QTemporaryDir dir;
    JsonPreferenceStore store(dir.filePath("p.json"));
    SettingsManager s(store);
    EXPECT_TRUE(s.hapticFeedbackEnabled());
    EXPECT_EQ(s.selectedLanguage(), "System");
    EXPECT_EQ(s.maxMessages(), 75);
    EXPECT_FALSE(s.webSearchEnabled());
    EXPECT_FALSE(s.isUsingCustomPrompt());
    EXPECT_EQ(s.customSystemPrompt(), "");
    EXPECT_TRUE(store.keys().isEmpty());  // loading writes nothing
}

TEST(SettingsManager, WrongTypesLoadAsDefaultsAndStayUntilSet)
{
    QTemporaryDir dir;
    JsonPreferenceStore store(dir.filePath("p.json"));
    store.setValue("maxPromptMessages", QStringLiteral("12"));
    store.setValue("hapticFeedbackEnabled", qint64(0));
    store.setValue("webSearchEnabled", QStringLiteral("true"));
    store.setValue("selectedLanguage", true);
    SettingsManager s(store);
    EXPECT_EQ(s.maxMessages(), 75);
    EXPECT_TRUE(s.hapticFeedbackEnabled());
    EXPECT_FALSE(s.webSearchEnabled());
    EXPECT_EQ(s.selectedLanguage(), "System");
    EXPECT_EQ(store.stringValue("maxPromptMessages"), QStringLiteral("12"));
}

TEST(SettingsManager, EverySetIsWrittenAtOnceAndReadBackByANewInstance)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    {
        JsonPreferenceStore store(path);
        SettingsManager s(store);
        QSignalSpy changed(&s, &SettingsManager::webSearchEnabledChanged);
        s.setWebSearchEnabled(true);
        EXPECT_EQ(JsonPreferenceStore(path).boolValue("webSearchEnabled"), true);
        s.setWebSearchEnabled(true);
        EXPECT_EQ(changed.count(), 1);
        s.setMaxMessages(10);
        s.setSelectedLanguage("German");
        s.setIsUsingCustomPrompt(true);
        s.setCustomSystemPrompt("Be brief.");
        s.setHapticFeedbackEnabled(false);
    }
    JsonPreferenceStore store(path);
    EXPECT_EQ(store.intValue("maxPromptMessages"), 10);  // the field's key differs from its name
    SettingsManager s(store);
    EXPECT_TRUE(s.webSearchEnabled());
    EXPECT_EQ(s.maxMessages(), 10);
    EXPECT_EQ(s.selectedLanguage(), "German");
    EXPECT_TRUE(s.isUsingCustomPrompt());
    EXPECT_EQ(s.customSystemPrompt(), "Be brief.");
    EXPECT_FALSE(s.hapticFeedbackEnabled());
}

TEST(SettingsManager, SameValueSetIsStillWritten)
{
    QTemporaryDir dir;
    JsonPreferenceStore store(dir.filePath("p.json"));
    SettingsManager s(store);
    s.setSelectedLanguage("System");
    EXPECT_EQ(store.stringValue("selectedLanguage"), QStringLiteral("System"));
}

TEST(SettingsManager, HandEditedNegativeCountIsUsedAsZeroButKept)
{
    QTemporaryDir dir;
    JsonPreferenceStore store(dir.filePath("p.json"));
    store.setValue("maxPromptMessages", qint64(-5));
    SettingsManager s(store);
    EXPECT_EQ(s.maxMessages(), 0);
    EXPECT_EQ(store.intValue("maxPromptMessages"), -5);
}

TEST(HapticFeedback, OnlyAStoredFalseSilencesIt)
{
    QTemporaryDir dir;
    JsonPreferenceStore store(dir.filePath("p.json"));
    Haptics haptics;
    HapticFeedback::trigger(HapticFeedback::FeedbackType::success, store, haptics);
    EXPECT_EQ(haptics.successCount(), 1);
    store.setValue("hapticFeedbackEnabled", QStringLiteral("false"));  // wrong type counts as enabled
    HapticFeedback::trigger(HapticFeedback::FeedbackType::success, store, haptics);
    EXPECT_EQ(haptics.successCount(), 2);
    store.setValue("hapticFeedbackEnabled", false);
    HapticFeedback::trigger(HapticFeedback::FeedbackType::success, store, haptics);
    EXPECT_EQ(haptics.successCount(), 2);
}
