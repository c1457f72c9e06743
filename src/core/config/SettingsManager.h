#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quorvel {

class PreferenceStore;

// The user's preferences, each kept in the preference store under its key and
// written at every set. One process-wide instance (shared()); main thread only.
class SettingsManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hapticFeedbackEnabled READ hapticFeedbackEnabled WRITE setHapticFeedbackEnabled NOTIFY
                   hapticFeedbackEnabledChanged)
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage WRITE setSelectedLanguage NOTIFY selectedLanguageChanged)
    Q_PROPERTY(int maxMessages READ maxMessages WRITE setMaxMessages NOTIFY maxMessagesChanged)
    Q_PROPERTY(bool webSearchEnabled READ webSearchEnabled WRITE setWebSearchEnabled NOTIFY webSearchEnabledChanged)
    Q_PROPERTY(bool isUsingCustomPrompt READ isUsingCustomPrompt WRITE setIsUsingCustomPrompt NOTIFY
                   isUsingCustomPromptChanged)
    Q_PROPERTY(
        QString customSystemPrompt READ customSystemPrompt WRITE setCustomSystemPrompt NOTIFY customSystemPromptChanged)
    Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool saveHistory READ saveHistory WRITE setSaveHistory NOTIFY saveHistoryChanged)

public:
    static inline const QString kHapticFeedbackEnabledKey = QStringLiteral("hapticFeedbackEnabled");
    static inline const QString kSelectedLanguageKey = QStringLiteral("selectedLanguage");
    static inline const QString kMaxMessagesKey = QStringLiteral("maxPromptMessages");
    static inline const QString kWebSearchEnabledKey = QStringLiteral("webSearchEnabled");
    static inline const QString kIsUsingCustomPromptKey = QStringLiteral("isUsingCustomPrompt");
    static inline const QString kCustomSystemPromptKey = QStringLiteral("customSystemPrompt");
    static inline const QString kAppearanceKey = QStringLiteral("appearance");
    static inline const QString kSaveHistoryKey = QStringLiteral("saveHistory");
    // The range the settings offer for the messages sent with each request.
    static constexpr int kMinMaxMessages = 2;
    static constexpr int kMaxMaxMessages = 200;

    static SettingsManager& shared();

    explicit SettingsManager(PreferenceStore& preferences, QObject* parent = nullptr);

    bool hapticFeedbackEnabled() const { return m_hapticFeedbackEnabled; }
    const QString& selectedLanguage() const { return m_selectedLanguage; }
    // A hand-edited negative count is used as 0; the stored value is kept.
    int maxMessages() const;
    qint64 storedMaxMessages() const { return m_maxMessages; }
    bool webSearchEnabled() const { return m_webSearchEnabled; }
    bool isUsingCustomPrompt() const { return m_isUsingCustomPrompt; }
    const QString& customSystemPrompt() const { return m_customSystemPrompt; }
    // "system", "light" or "dark"; anything else stored reads as "system".
    const QString& appearance() const { return m_appearance; }
    // Conversations are kept on this computer (off unless the user turns it on).
    bool saveHistory() const { return m_saveHistory; }

    void setHapticFeedbackEnabled(bool value);
    void setSelectedLanguage(const QString& value);
    void setMaxMessages(int value);
    void setWebSearchEnabled(bool value);
    void setIsUsingCustomPrompt(bool value);
    void setCustomSystemPrompt(const QString& value);
    // Only the three known looks are taken.
    void setAppearance(const QString& value);
    void setSaveHistory(bool value);

    // The settings' own forms: a value out of range is not stored, and the
    // sentence for under the field comes back (empty when it was stored).
    Q_INVOKABLE QString trySetMaxMessages(int value);
    static std::optional<QString> maxMessagesProblem(qint64 value);

signals:
    void hapticFeedbackEnabledChanged();
    void selectedLanguageChanged();
    void maxMessagesChanged();
    void webSearchEnabledChanged();
    void isUsingCustomPromptChanged();
    void customSystemPromptChanged();
    void appearanceChanged();
    void saveHistoryChanged();

private:
    PreferenceStore& m_preferences;
    bool m_hapticFeedbackEnabled = true;
    QString m_selectedLanguage = QStringLiteral("System");
    qint64 m_maxMessages = 75;
    bool m_webSearchEnabled = false;
    bool m_isUsingCustomPrompt = false;
    QString m_customSystemPrompt;
    QString m_appearance = QStringLiteral("system");
    bool m_saveHistory = false;
};

}  // namespace quorvel
