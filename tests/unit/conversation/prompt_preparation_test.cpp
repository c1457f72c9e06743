/*
 * Checks how placeholders in a system prompt are filled from a Values bundle of model name,
 * language, current time and time zone, how the zone is written, and which prompt prepare picks.
 * The values helper fixes one UTC instant and one zone, so every expected string stays stable.
 */
#include "conversation/PromptPreparation.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The language defaults to System, which the first test expects to be written out as English.
PromptPreparation::Values values(const QString& language = "System")
{
    // 2025-01-15 13:04:05 UTC is 14:04:05 in Madrid (CET).
    return {"Model Full", language, QDateTime(QDate(2025, 1, 15), QTime(13, 4, 5), Qt::UTC),
            QTimeZone("Europe/Madrid")};
}

TEST(PromptPreparation, FillsEveryPlaceholder)
{
    EXPECT_EQ(PromptPreparation::fillPlaceholders(
                  "{MODEL_NAME} speaks {LANGUAGE}{USER_PREFERENCES} at {CURRENT_DATETIME} {TIMEZONE}", values()),
              "Model Full speaks English at 2025-01-15 14:04:05 CET");
    EXPECT_EQ(PromptPreparation::fillPlaceholders("{LANGUAGE}", values("Deutsch")), "Deutsch");
}

TEST(PromptPreparation, ReplacesEveryOccurrenceAndOnlyExactPlaceholders)
{
    EXPECT_EQ(PromptPreparation::fillPlaceholders("Now: {CURRENT_DATETIME} {CURRENT_DATETIME} {language}", values()),
              "Now: 2025-01-15 14:04:05 2025-01-15 14:04:05 {language}");
}

TEST(PromptPreparation, ReplacementsApplyInOrder)
{
    // A model name holding a later placeholder is filled too; an earlier one is not.
    auto v = values();
    v.modelFullName = "M {LANGUAGE} {MODEL_NAME}";
    // Replacements run in a fixed order. {MODEL_NAME} is filled first, so the {LANGUAGE} inside
    // the name is filled afterwards, while the {MODEL_NAME} inside it stays as written.
    EXPECT_EQ(PromptPreparation::fillPlaceholders("{MODEL_NAME}", v), "M English {MODEL_NAME}");
}

TEST(PromptPreparation, TimeZoneAbbreviationOrIdentifier)
{
    const auto summer = QDateTime(QDate(2025, 7, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(PromptPreparation::timeZoneText(QTimeZone("Europe/Madrid"), summer), "CEST");
    // A zone whose abbreviation is empty falls back to its identifier.
    const QTimeZone unnamed("Custom/Zone", 3600, "Custom", "");
    EXPECT_EQ(PromptPreparation::timeZoneText(unnamed, summer), "Custom/Zone");
}

TEST(PromptPreparation, ChoosesThePromptAndLeavesEmptyRulesEmpty)
{
    using P = PromptPreparation;
    // With the first flag set, a non-empty custom prompt wins and an empty one falls back to the
    // built-in prompt. With the flag cleared, the built-in prompt is used even when a custom one
    // exists. The rules are filled too, and empty rules stay empty.
    EXPECT_EQ(P::prepare(true, "Custom {LANGUAGE}", "Built-in", "", values()), (P::Prepared{"Custom English", ""}));
    EXPECT_EQ(P::prepare(true, "", "Built-in", "Rule {MODEL_NAME}", values()),
              (P::Prepared{"Built-in", "Rule Model Full"}));
    EXPECT_EQ(P::prepare(false, "Custom", "Built-in {TIMEZONE}", "", values()), (P::Prepared{"Built-in CET", ""}));
}

}  // namespace
}  // namespace quorvel
