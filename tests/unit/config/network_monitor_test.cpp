// The connectivity monitor: optimistic start, updates applied on the
// monitor's thread, repeats assigned but not announced as changes.
#include "config/NetworkMonitor.h"
#include "support/FakeNetworkPathSource.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

using namespace quorvel;

TEST(NetworkMonitor, StartsConnectedAndFollowsPathUpdates)
{
    auto source = std::make_unique<test::FakeNetworkPathSource>();
    auto* fake = source.get();
    NetworkMonitor monitor(std::move(source));
    // The monitor starts its source on construction and reports connected before any update
    // arrives.
    EXPECT_TRUE(fake->started);
    EXPECT_TRUE(monitor.isConnected());

    QSignalSpy changed(&monitor, &NetworkMonitor::isConnectedChanged);
    QSignalSpy assigned(&monitor, &NetworkMonitor::isConnectedAssigned);
    fake->send(false);
    // send() does not change state on the spot; the update goes through the event queue.
    EXPECT_TRUE(monitor.isConnected());  // delivered through the event queue
    ASSERT_TRUE(test::waitUntil([&] { return !monitor.isConnected(); }));
    fake->send(true);
    fake->send(true);
    // Three updates mean three assignments but only two changes, since the repeated true leaves
    // the value as it was.
    ASSERT_TRUE(test::waitUntil([&] { return assigned.count() == 3; }));
    EXPECT_TRUE(monitor.isConnected());
    EXPECT_EQ(changed.count(), 2);
}

TEST(NetworkMonitor, UpdatesFromAnotherThreadLandOnTheMonitorsThread)
{
    auto source = std::make_unique<test::FakeNetworkPathSource>();
    auto* fake = source.get();
    NetworkMonitor monitor(std::move(source));
    QThread* seenOn = nullptr;
    QObject::connect(&monitor, &NetworkMonitor::isConnectedAssigned, &monitor,
                     [&] { seenOn = QThread::currentThread(); });
    // The update comes from a plain thread that has finished before the wait begins.
    std::unique_ptr<QThread> sender(QThread::create([fake] { fake->send(false); }));
    sender->start();
    sender->wait();
    ASSERT_TRUE(test::waitUntil([&] { return seenOn != nullptr; }));
    // The slot runs on the thread the monitor lives on, not the sender's.
    EXPECT_EQ(seenOn, monitor.thread());
}

TEST(NetworkMonitor, QueuedUpdateAfterDestructionDoesNothingAndSourceIsStopped)
{
    auto source = std::make_unique<test::FakeNetworkPathSource>();
    auto* fake = source.get();
    bool stopped = false;
    // Watching the fake's destruction shows the monitor deletes its source when it goes.
    QObject::connect(fake, &QObject::destroyed, [&] { stopped = true; });
    {
        NetworkMonitor monitor(std::move(source));
        // Queued before the monitor's scope ends, so it is still pending when processEvents runs
        // below.
        fake->send(false);
    }
    EXPECT_TRUE(stopped);
    QCoreApplication::processEvents();  // must not touch the destroyed monitor
}
