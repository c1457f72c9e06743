/*
 * Builds the system prompt and the rules sent with each request. The settings-based prepare
 * gathers the model's full name, the chosen language, the moment and the zone into Values; the
 * Values-based prepare picks the prompt and runs both texts through fillPlaceholders, which uses
 * timeZoneText for the zone's name. Every function is static and keeps no state, so the same
 * arguments always give the same Prepared.
 */
#include "conversation/PromptPreparation.h"

#include "config/AppConfig.h"
#include "config/SettingsManager.h"

namespace quorvel {

QString PromptPreparation::chooseSystemPrompt(bool isUsingCustomPrompt, const QString& customSystemPrompt,
                                              const QString& builtInSystemPrompt)
{
    // A custom prompt that is switched on but empty falls back to the built-in one, so a cleared
    // field never sends an empty system prompt.
    return isUsingCustomPrompt && !customSystemPrompt.isEmpty() ? customSystemPrompt : builtInSystemPrompt;
}

QString PromptPreparation::timeZoneText(const QTimeZone& zone, const QDateTime& at)
{
    // An invalid zone is not asked for an abbreviation, so its id is returned instead, as is the
    // id of a valid zone whose abbreviation is empty.
    const QString abbreviation = zone.isValid() ? zone.abbreviation(at) : QString();
    if (!abbreviation.isEmpty())
        return abbreviation;
    return QString::fromUtf8(zone.id());
}

QString PromptPreparation::fillPlaceholders(const QString& text, const Values& values)
{
    // Only the exact value "System" is mapped; any other setting is inserted as it stands.
    const QString language =
        values.selectedLanguage == QLatin1String("System") ? QStringLiteral("English") : values.selectedLanguage;
    // With an invalid zone the moment is formatted in whatever zone now already carries.
    const QDateTime local = values.timeZone.isValid() ? values.now.toTimeZone(values.timeZone) : values.now;
    QString out = text;
    out.replace(QLatin1String("{MODEL_NAME}"), values.modelFullName);
    out.replace(QLatin1String("{LANGUAGE}"), language);
    // This placeholder is always replaced by nothing, so it never reaches the request as literal
    // braces.
    out.replace(QLatin1String("{USER_PREFERENCES}"), QString());
    // Seconds precision on a 24-hour clock, with no zone in the text; the zone is given separately
    // by {TIMEZONE}.
    out.replace(QLatin1String("{CURRENT_DATETIME}"), local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The abbreviation is taken at values.now, so a zone with daylight saving gives the one in
    // force at that moment.
    out.replace(QLatin1String("{TIMEZONE}"), timeZoneText(values.timeZone, values.now));
    return out;
}

PromptPreparation::Prepared PromptPreparation::prepare(bool isUsingCustomPrompt, const QString& customSystemPrompt,
                                                       const QString& builtInSystemPrompt, const QString& rules,
                                                       const Values& values)
{
    Prepared prepared;
    prepared.systemPrompt =
        fillPlaceholders(chooseSystemPrompt(isUsingCustomPrompt, customSystemPrompt, builtInSystemPrompt), values);
    // Empty rules stay empty and skip the replacements.
    prepared.rules = rules.isEmpty() ? QString() : fillPlaceholders(rules, values);
    return prepared;
}

PromptPreparation::Prepared PromptPreparation::prepare(const AppConfig& config, const SettingsManager& settings,
                                                       const ModelType& model, const QDateTime& now,
                                                       const QTimeZone& timeZone)
{
    Values values;
    values.modelFullName = model.fullName;
    values.selectedLanguage = settings.selectedLanguage();
    values.now = now;
    values.timeZone = timeZone;
    return prepare(settings.isUsingCustomPrompt(), settings.customSystemPrompt(), config.systemPrompt(), config.rules(),
                   values);
}

}  // namespace quorvel
