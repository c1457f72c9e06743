// What the sidebar shows about each conversation: how long ago it started,
// at the edges of every unit; the tick that renews "now" on the platform
// clock; and the message counts behind the dot, the time and the new-chat
// button.
#include "platform/Platform.h"
#include "platform/SystemClock.h"
#include "sidebar/ChatSidebarModel.h"
#include "sidebar/ClockTicker.h"
#include "sidebar/RelativeTime.h"
#include "support/DemoControllerEnvironment.h"
#include "support/FakeClock.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace quorvel;

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

struct Age {
    double seconds;
    const char* text;
};

}  // namespace

TEST(RelativeTime, EachUnitFromItsFirstSecondToItsLast)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1735000000000LL, Qt::UTC);
    // clang-format off
    const Age ages[] = {
        {-3 * kDay, "Just now"},  // a date after now
        {-0.5, "Just now"},
        {0, "Just now"},
        {59, "Just now"},
        {59.999, "Just now"},
        {60, "1m ago"},
        {61, "1m ago"},
        {kHour - 1, "59m ago"},
        {kHour, "1h ago"},
        {3 * kHour + 59 * kMinute, "3h ago"},
        {kDay - 1, "23h ago"},
        {kDay, "1d ago"},
        {7 * kDay - 1, "6d ago"},
        {7 * kDay, "1w ago"},
        {13 * kDay, "1w ago"},
        {14 * kDay, "2w ago"},
        {30 * kDay - 1, "4w ago"},
        {30 * kDay, "1mo ago"},
        {45 * kDay, "1mo ago"},
        {400 * kDay, "13mo ago"},
    };
    // clang-format on
    for (const Age& age : ages) {
        const QDateTime date = now.addMSecs(-qint64(age.seconds * 1000));
        EXPECT_EQ(relativeTimeString(date, now), QString::fromLatin1(age.text)) << age.seconds << " s";
    }
    EXPECT_EQ(relativeTimeString(QDateTime(), now), QString());
}

TEST(ClockTicker, RenewsItsReadingEveryIntervalOnThePlatformClock)
{
    auto clock = std::make_shared<test::FakeClock>();
    Platform::installClock(clock);
    {
        const QDateTime start = clock->now();
        ClockTicker ticker;
        QSignalSpy ticks(&ticker, &ClockTicker::currentTimeChanged);
        EXPECT_EQ(ticker.currentTime(), start);

        clock->advance(std::chrono::milliseconds(29999));
        EXPECT_EQ(ticks.count(), 0);
        EXPECT_EQ(ticker.currentTime(), start);
        clock->advance(std::chrono::milliseconds(1));
        EXPECT_EQ(ticker.currentTime(), start.addSecs(30));
        clock->advance(std::chrono::milliseconds(60000));
        EXPECT_EQ(ticks.count(), 3);
        EXPECT_EQ(ticker.currentTime(), start.addSecs(90));

        // A new interval counts from when it is set.
        ticker.setInterval(1000);
        clock->advance(std::chrono::milliseconds(2500));
        EXPECT_EQ(ticker.currentTime(), start.addSecs(92));
    }
    // A ticker that is gone leaves nothing behind on the clock.
    EXPECT_EQ(clock->pendingCount(), 0);
    Platform::installClock(std::make_shared<SystemClock>());
}

TEST(ChatSidebarModel, CountsMessagesPerRowAndForTheCurrentConversation)
{
    test::DemoControllerEnvironment env;
    ASSERT_TRUE(env.start());
    auto vm = env.makeController();
    ChatSidebarModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setController(vm.get());
    QSignalSpy currentCounts(&model, &ChatSidebarModel::currentMessageCountChanged);

    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0), ChatSidebarModel::MessageCountRole).toInt(), 0);
    EXPECT_EQ(model.currentMessageCount(), 0);
    EXPECT_EQ(model.roleNames().value(ChatSidebarModel::MessageCountRole), "messageCount");
    EXPECT_EQ(model.roleNames().value(ChatListModel::TitleRole), "title");

    // A day old, so that the list's order by last activity puts it below
    // the fresh conversation.
    Chat older = Chat::make(QStringLiteral("older"), QStringLiteral("Trip"), {},
                            QDateTime::currentDateTimeUtc().addDays(-1), vm->currentModel());
    older.messages.resize(3);
    vm->selectChat(older);  // not in the list: appended and made current
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1), ChatSidebarModel::MessageCountRole).toInt(), 3);
    EXPECT_EQ(model.data(model.index(1), ChatListModel::IsCurrentRole).toBool(), true);
    EXPECT_EQ(model.currentMessageCount(), 3);

    vm->selectChat(vm->chats().first());
    EXPECT_EQ(model.currentMessageCount(), 0);
    EXPECT_EQ(currentCounts.count(), 2);

    // Another controller, and then none.
    auto other = env.makeController();
    vm->selectChat(older);
    model.setController(other.get());
    EXPECT_EQ(model.currentMessageCount(), 0);
    model.setController(vm.get());
    EXPECT_EQ(model.currentMessageCount(), 3);
    model.setController(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.currentMessageCount(), 0);
    other->selectChat(older);
    vm->selectChat(vm->chats().first());
    EXPECT_EQ(model.currentMessageCount(), 0);
}
