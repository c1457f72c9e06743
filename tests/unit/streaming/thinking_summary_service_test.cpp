/*
 * Tests the thinking-summary service through a fixture whose offer helper turns the callback-style
 * generateSummary into an optional result, with a fake clock so time moves only when a test
 * advances it. The cases show the rules: a summary needs at least 100 characters as a user counts
 * them, plus three seconds and 100 new characters since the length last summarised. The summary is
 * the trimmed text, or its last twenty words when it is longer. Reset forgets the recorded length
 * and the current summary, and the shared instance reads the clock installed on Platform.
 */
#include "streaming/ThinkingSummaryService.h"

#include "platform/Platform.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;

// Each test gets a fresh service, so no recorded length or time carries over between tests.
class ThinkingSummary : public ::testing::Test {
protected:
    // The summary handed out, or nullopt when the call produced none.
    std::optional<QString> offer(const QString& thoughts)
    {
        // The completion captures out by reference, so a completion that has not run by the time
        // generateSummary returns counts as no summary.
        std::optional<QString> out;
        service.generateSummary(thoughts, [&](const QString& s) {
            // Flags a second completion within a single generateSummary call.
            EXPECT_FALSE(out) << "completion called twice";
            out = s;
        });
        return out;
    }

    // Words are numbered and zero-padded to three digits, so words(3, "  ") gives "w001  w002
    // w003", and every word has the same length.
    static QString words(int count, const QString& separator = QStringLiteral(" "))
    {
        QStringList w;
        for (int i = 1; i <= count; ++i)
            w << QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0'));
        return w.join(separator);
    }

    // The clock must be declared before the service, because members are built in declaration
    // order and the service is given a reference to it.
    FakeClock clock;
    ThinkingSummaryService service{clock};
};

TEST_F(ThinkingSummary, NeedsOneHundredCharacters)
{
    EXPECT_EQ(offer(QString(99, u'x')), std::nullopt);
    // The two leading spaces count towards the 100 characters, but the summary comes back trimmed.
    EXPECT_EQ(offer("  " + QString(98, u'x')), QString(98, u'x'));
}

TEST_F(ThinkingSummary, CountsUserPerceivedCharacters)
{
    // 99 characters, 198 UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString text;
    for (int i = 0; i < 99; ++i)
        text += emoji;
    EXPECT_EQ(offer(text), std::nullopt);
    // The hundredth character passes even though the text is 199 UTF-16 units, so the count is in
    // characters, not code units.
    EXPECT_EQ(offer(text + "!"), text + "!");
}

TEST_F(ThinkingSummary, TakesTheLastTwentyWords)
{
    // Thirty words with runs of spaces and a line break inside a word.
    const QString thirty = words(29, QStringLiteral("   ")) + " tail\nword";
    // The newline does not split a word, so there are 29 words plus "tail\nword". The last twenty
    // are w011 to w029 plus "tail\nword", and the runs of spaces come back as single spaces.
    EXPECT_EQ(offer(thirty), words(29).section(u' ', 10) + " tail\nword");
}

TEST_F(ThinkingSummary, UsesShortTextsWhole)
{
    const QString twenty = words(19, QStringLiteral("  ")) + "\tlast";
    // Splitting on spaces alone keeps "w019\tlast" as one piece, so the text has at most twenty
    // words and comes back with its own spacing, only trimmed.
    ASSERT_LE(twenty.split(u' ', Qt::SkipEmptyParts).size(), 20);
    EXPECT_EQ(offer(twenty + "\n"), twenty);
}

TEST_F(ThinkingSummary, WaitsThreeSecondsAndOneHundredNewCharacters)
{
    // Trace: 100 characters at 0 ms give a summary. 250 at 2000 ms come too soon, and the same 250
    // at 3000 ms pass. Then 349 is only 99 past 250, and 350 passes.
    QString text(100, u'a');
    ASSERT_TRUE(offer(text));
    clock.advance(2000ms);
    text += QString(150, u'b');
    EXPECT_EQ(offer(text), std::nullopt);
    clock.advance(1000ms);
    EXPECT_EQ(offer(text), text);
    clock.advance(5000ms);
    text += QString(99, u'c');
    EXPECT_EQ(offer(text), std::nullopt) << "only 99 characters since the last summary";
    text += u'c';
    EXPECT_EQ(offer(text), text);
    EXPECT_EQ(service.currentSummary(), text);
}

TEST_F(ThinkingSummary, LengthIsRecordedEvenWithoutASummary)
{
    // A blank text passes both thresholds but gives no summary; it still
    // counts as summarised.
    EXPECT_EQ(offer(QString(120, u' ')), std::nullopt);
    clock.advance(3000ms);
    // 219 characters is only 99 more than the 120 recorded for the blank text.
    EXPECT_EQ(offer(QString(120, u' ') + QString(99, u'x')), std::nullopt);
}

TEST_F(ThinkingSummary, ResetForgetsTheLastSummary)
{
    // Records 300 as the summarised length, so the 200-character text after ten seconds is not 100
    // characters longer.
    ASSERT_TRUE(offer(QString(300, u'a')));
    clock.advance(10s);
    // Without reset a new, shorter answer has to outgrow the old length.
    EXPECT_EQ(offer(QString(200, u'z')), std::nullopt);
    service.reset();
    EXPECT_EQ(service.currentSummary(), QString());
    EXPECT_EQ(offer(QString(200, u'z')), QString(200, u'z'));
}

// The shared instance is a single object that uses whatever clock is installed on Platform at the
// time. Calling reset before and after keeps its state from leaking into other tests.
TEST(ThinkingSummaryService, SharedInstanceUsesTheInstalledClock)
{
    auto& shared = ThinkingSummaryService::shared();
    EXPECT_EQ(&shared, &ThinkingSummaryService::shared());
    auto clock = std::make_shared<FakeClock>();
    Platform::installClock(clock);
    shared.reset();
    int summaries = 0;
    const auto count = [&](const QString&) { ++summaries; };
    shared.generateSummary(QString(100, u'a'), count);
    clock->advance(2999ms);
    shared.generateSummary(QString(300, u'a'), count);
    EXPECT_EQ(summaries, 1);
    // The first text had exactly 100 characters and this call comes at exactly 3000 ms, so both
    // limits are inclusive.
    clock->advance(1ms);
    shared.generateSummary(QString(300, u'a'), count);
    EXPECT_EQ(summaries, 2);
    shared.reset();
}

}  // namespace
}  // namespace quorvel
