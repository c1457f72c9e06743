#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace quorvel {

class AppConfig;
struct ModelType;
class SettingsManager;

// Prepares the system prompt and the rules before each request: picks the
// user's custom prompt or the built-in one and fills the placeholders
// {MODEL_NAME}, {LANGUAGE}, {USER_PREFERENCES}, {CURRENT_DATETIME} and
// {TIMEZONE}. The moment and the time zone are arguments so that a test can
// fix them.
class PromptPreparation {
public:
    struct Values {
        QString modelFullName;
        QString selectedLanguage;  // "System" stands for English
        QDateTime now;
        QTimeZone timeZone;
    };
    struct Prepared {
        QString systemPrompt;
        QString rules;
        bool operator==(const Prepared&) const = default;
    };

    // The custom prompt when it is switched on and not empty, else the built-in one.
    static QString chooseSystemPrompt(bool isUsingCustomPrompt, const QString& customSystemPrompt,
                                      const QString& builtInSystemPrompt);
    // Replaces the placeholders in order, each on the result of the one before.
    static QString fillPlaceholders(const QString& text, const Values& values);
    // The zone's abbreviation at that moment, or its identifier when it has none.
    static QString timeZoneText(const QTimeZone& zone, const QDateTime& at);

    static Prepared prepare(bool isUsingCustomPrompt, const QString& customSystemPrompt,
                            const QString& builtInSystemPrompt, const QString& rules, const Values& values);
    // From the shared configuration and settings, for the model the request
    // goes to (the conversation's, which the configuration may no longer name).
    static Prepared prepare(const AppConfig& config, const SettingsManager& settings, const ModelType& model,
                            const QDateTime& now, const QTimeZone& timeZone = QTimeZone::systemTimeZone());
};

}  // namespace quorvel
