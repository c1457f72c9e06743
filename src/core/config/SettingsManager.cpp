/*
 * Holds the app's general preferences in memory. The constructor loads them once from the
 * preference store, with a default for each missing value, and each setter writes its value back.
 * Every setter goes through assign, which updates the field, writes the store on every call, and
 * emits the matching signal only when the value changed. Appearance accepts only "system", "light"
 * or "dark". The message limit is held as a 64-bit number and clamped into int range when read;
 * trySetMaxMessages checks it against the allowed range before setting it.
 */
#include "config/SettingsManager.h"

#include "platform/Platform.h"
#include "platform/PreferenceStore.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace quorvel {

namespace {
SettingsManager* g_shared = nullptr;

bool isAppearance(const QString& value)
{
    // The same check guards both loading and setting, so other words are never taken.
    return value == QLatin1String("system") || value == QLatin1String("light") || value == QLatin1String("dark");
}

template <typename T, typename V>
void assign(T& field, const V& value, PreferenceStore& store, const QString& key, PreferenceStore::Value stored,
            SettingsManager* self, void (SettingsManager::*changed)())
{
    // Compared before the assignment, since the two are equal afterwards.
    const bool differs = field != value;
    field = value;
    store.setValue(key, stored);  // written at every set, same value included
    // Signals only on a real change, so bindings are not refreshed for a repeated value.
    if (differs)
        emit(self->*changed)();
}
}  // namespace

SettingsManager& SettingsManager::shared()
{
    if (!g_shared) {
        g_shared = new SettingsManager(Platform::preferences(), QCoreApplication::instance());
        QObject::connect(g_shared, &QObject::destroyed, [] { g_shared = nullptr; });
    }
    return *g_shared;
}

SettingsManager::SettingsManager(PreferenceStore& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    // Defaults: haptics on, language "System", 75 messages; web search, the custom prompt and
    // saving history are off.
    m_hapticFeedbackEnabled = preferences.boolValue(kHapticFeedbackEnabledKey).value_or(true);
    m_selectedLanguage = preferences.stringValue(kSelectedLanguageKey).value_or(QStringLiteral("System"));
    m_maxMessages = preferences.intValue(kMaxMessagesKey).value_or(75);
    m_webSearchEnabled = preferences.boolValue(kWebSearchEnabledKey).value_or(false);
    m_isUsingCustomPrompt = preferences.boolValue(kIsUsingCustomPromptKey).value_or(false);
    m_customSystemPrompt = preferences.stringValue(kCustomSystemPromptKey).value_or(QString());
    // A missing or unknown stored appearance leaves the member's initial value untouched.
    if (const auto appearance = preferences.stringValue(kAppearanceKey); appearance && isAppearance(*appearance))
        m_appearance = *appearance;
    m_saveHistory = preferences.boolValue(kSaveHistoryKey).value_or(false);
}

int SettingsManager::maxMessages() const
{
    // The stored number can lie outside int range: -5 reads as 0, and 3000000000 reads as the
    // largest int.
    return int(std::clamp<qint64>(m_maxMessages, 0, std::numeric_limits<int>::max()));
}

void SettingsManager::setHapticFeedbackEnabled(bool value)
{
    assign(m_hapticFeedbackEnabled, value, m_preferences, kHapticFeedbackEnabledKey, value, this,
           &SettingsManager::hapticFeedbackEnabledChanged);
}

void SettingsManager::setSelectedLanguage(const QString& value)
{
    assign(m_selectedLanguage, value, m_preferences, kSelectedLanguageKey, value, this,
           &SettingsManager::selectedLanguageChanged);
}

void SettingsManager::setMaxMessages(int value)
{
    // Widened to qint64 so the comparison and the stored value match the field's type.
    assign(m_maxMessages, qint64(value), m_preferences, kMaxMessagesKey, qint64(value), this,
           &SettingsManager::maxMessagesChanged);
}

void SettingsManager::setWebSearchEnabled(bool value)
{
    assign(m_webSearchEnabled, value, m_preferences, kWebSearchEnabledKey, value, this,
           &SettingsManager::webSearchEnabledChanged);
}

void SettingsManager::setIsUsingCustomPrompt(bool value)
{
    assign(m_isUsingCustomPrompt, value, m_preferences, kIsUsingCustomPromptKey, value, this,
           &SettingsManager::isUsingCustomPromptChanged);
}

void SettingsManager::setCustomSystemPrompt(const QString& value)
{
    assign(m_customSystemPrompt, value, m_preferences, kCustomSystemPromptKey, value, this,
           &SettingsManager::customSystemPromptChanged);
}

}  // namespace quorvel

namespace quorvel {

void SettingsManager::setAppearance(const QString& value)
{
    // An unknown appearance is dropped with no write and no signal.
    if (!isAppearance(value))
        return;
    assign(m_appearance, value, m_preferences, kAppearanceKey, value, this, &SettingsManager::appearanceChanged);
}

void SettingsManager::setSaveHistory(bool value)
{
    assign(m_saveHistory, value, m_preferences, kSaveHistoryKey, value, this, &SettingsManager::saveHistoryChanged);
}

std::optional<QString> SettingsManager::maxMessagesProblem(qint64 value)
{
    // Both bounds are inclusive.
    if (value < kMinMaxMessages || value > kMaxMaxMessages)
        return QStringLiteral("Enter a number from %1 to %2.").arg(kMinMaxMessages).arg(kMaxMaxMessages);
    return std::nullopt;
}

QString SettingsManager::trySetMaxMessages(int value)
{
    // setMaxMessages checks nothing itself; this is the checked path, and a refused value changes
    // nothing.
    if (const auto problem = maxMessagesProblem(value))
        return *problem;
    setMaxMessages(value);
    return QString();
}

}  // namespace quorvel
