// The app's running tool servers, against real processes of our test
// server: which of the kept servers run, how they follow the list, that
// a stopped one stays stopped until restarted, and that shutting down ends
// them all.
#include "tools/ToolServerHub.h"

#include "config/ServiceKeys.h"
#include "platform/JsonPreferenceStore.h"
#include "support/FakeClock.h"
#include "support/FakeSecretStore.h"
#include "support/Processes.h"
#include "support/Wait.h"
#include "tools/ToolServerList.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Kind = ToolServerState::Kind;
using Mode = test::FakeSecretStore::Mode;

// The test server's program path is supplied to the build as QUORVEL_TEST_TOOL_SERVER; every
// entry() runs it behind a shell rather than directly.
const QString serverProgram = QStringLiteral(QUORVEL_TEST_TOOL_SERVER);

// Members are declared so that dir exists before store opens its file inside it, and they are
// destroyed in reverse order, so tester and hub go before the list, keys and keyring they hold
// references to.
class ToolServerHubTest : public ::testing::Test {
protected:
    // Each object takes references to the ones built before it: keys read store, keyring and
    // clock; list reads store and keys; hub follows list. Mode::held makes the fake keyring keep
    // its replies until answerHeld(). The model tester in Fatal mode aborts the test on the first
    // inconsistent model signal the hub emits.
    void make(Mode mode = Mode::answering)
    {
        keyring = std::make_unique<test::FakeSecretStore>(mode);
        keys = std::make_unique<ServiceKeys>(store, keyring.get(), clock);
        list = std::make_unique<ToolServerList>(store, *keys);
        hub = std::make_unique<ToolServerHub>(*list, *keys, clock);
        tester = std::make_unique<QAbstractItemModelTester>(hub.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // A kept server that is our test server, started through a shell that
    // writes its process id to a file of its name at every start.
    ToolServerEntry entry(const QString& name, QStringList arguments = {}, bool enabled = true, bool confirmed = true)
    {
        ToolServerEntry e;
        e.name = name;
        e.command = QStringLiteral("/bin/sh");
        // The shell gets the pid file as $0, appends its own pid ($$), then execs the server with
        // "$@". Because exec keeps the same process id, the recorded pid is the server's own. For
        // name "files", each start adds one line to files.pids in dir.
        e.arguments = QStringList{QStringLiteral("-c"), QStringLiteral("echo $$ >> \"$0\"; exec \"$@\""),
                                  dir.filePath(name + QStringLiteral(".pids")), serverProgram} +
                      arguments;
        e.enabled = enabled;
        e.confirmed = confirmed;
        return e;
    }
    // A refusal fails the test through EXPECT but does not stop it, so later steps still run with
    // whatever id came back.
    QString add(const ToolServerEntry& e, const ToolServerImport::Secrets& secrets = {})
    {
        const auto added = list->add(e, secrets);
        EXPECT_TRUE(added.error.isEmpty()) << added.error.toStdString();
        return added.id;
    }
    // The process ids of every start of the server so far.
    QList<qint64> starts(const QString& name) const
    {
        // A server that never started has no file, which gives an empty list. The trailing newline
        // leaves an empty last piece, which is skipped, so "101\n202\n" gives two starts.
        QFile file(dir.filePath(name + QStringLiteral(".pids")));
        QList<qint64> out;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    out << line.toLongLong();
        return out;
    }
    ToolServerState state(const QString& id) const { return hub->state(id); }
    // True once the state is ready, failed or stopped. For a server that is never started it waits
    // out waitUntil's limit and returns false, so call it only on servers expected to move.
    bool settles(const QString& id) const
    {
        return test::waitUntil([&] {
            const Kind kind = hub->state(id).kind;
            return kind != Kind::off && kind != Kind::starting;
        });
    }
    // The hub is a one-column list model, so a row index and a role are enough to read any field.
    QVariant role(int row, ToolServerHub::Role r) const { return hub->data(hub->index(row), r); }
    // outcome lives on this frame and the callback captures it by reference, so the reply must
    // arrive before waitUntil gives up. On a timeout the expectation fails and an empty
    // CallOutcome is returned.
    ToolServer::CallOutcome call(const QString& id, const QString& tool)
    {
        std::optional<ToolServer::CallOutcome> outcome;
        hub->server(id)->callTool(tool, json::object(), [&outcome](const ToolServer::CallOutcome& o) { outcome = o; });
        EXPECT_TRUE(test::waitUntil([&outcome] { return outcome.has_value(); }));
        return outcome.value_or(ToolServer::CallOutcome{});
    }

    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath(QStringLiteral("p.json"))};
    test::FakeClock clock;
    std::unique_ptr<test::FakeSecretStore> keyring;
    std::unique_ptr<ServiceKeys> keys;
    std::unique_ptr<ToolServerList> list;
    std::unique_ptr<ToolServerHub> hub;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ToolServerHubTest, OnlyEnabledAndConfirmedServersRunAndEachRowSaysWhereItStands)
{
    make();
    add(entry(QStringLiteral("running")));
    add(entry(QStringLiteral("unconfirmed"), {}, true, false));
    add(entry(QStringLiteral("disabled"), {}, false, true));
    ToolServerEntry missing = entry(QStringLiteral("no-secret"));
    missing.environment = QStringList{QStringLiteral("API_TOKEN")};
    add(missing);
    ToolServerEntry broken = entry(QStringLiteral("broken"));
    broken.command = QStringLiteral("/nonexistent/tool-server");
    add(broken);
    // Rows follow the order of add(), so row 0 is "running" and row 4 is "broken".
    ASSERT_EQ(hub->rowCount(), 5);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(role(row, ToolServerHub::StateRole).toString(), QStringLiteral("Off"));

    hub->start();
    // One fork a turn of the event loop: the first is on its way, the others wait.
    EXPECT_EQ(role(0, ToolServerHub::StateKindRole).toString(), QStringLiteral("starting"));
    EXPECT_EQ(role(4, ToolServerHub::StateKindRole).toString(), QStringLiteral("off"));
    // Waiting on row 0, the first in line, and row 4, the last, covers both ends of the start
    // queue.
    const QString running = role(0, ToolServerHub::IdRole).toString();
    ASSERT_TRUE(settles(running));
    ASSERT_TRUE(settles(role(4, ToolServerHub::IdRole).toString()));

    struct Expected {
        const char* name;
        const char* kind;
        QString state;
        int tools;
    };
    // The states are prefixes: the broken server's message goes on with the system's reason for
    // the failed start, which is why startsWith is used below. The no-secret server fails before
    // any process is made.
    const Expected expected[] = {
        {"running", "ready", QStringLiteral("Ready (15 tools)"), 15},
        {"unconfirmed", "off", QStringLiteral("Off"), 0},
        {"disabled", "off", QStringLiteral("Off"), 0},
        {"no-secret", "failed",
         QStringLiteral("The value of API_TOKEN for the tool server 'no-secret' is not in the keyring."), 0},
        {"broken", "failed", QStringLiteral("The tool server could not be started: "), 0},
    };
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(expected[row].name);
        EXPECT_EQ(role(row, ToolServerHub::NameRole).toString(), QString::fromLatin1(expected[row].name));
        EXPECT_EQ(role(row, ToolServerHub::StateKindRole).toString(), QString::fromLatin1(expected[row].kind));
        EXPECT_TRUE(role(row, ToolServerHub::StateRole).toString().startsWith(expected[row].state))
            << role(row, ToolServerHub::StateRole).toString().toStdString();
        EXPECT_EQ(role(row, ToolServerHub::ToolCountRole).toInt(), expected[row].tools);
    }
    // The three names in the loop wrote no pid file at all, so the shell never ran for them.
    EXPECT_EQ(starts(QStringLiteral("running")).size(), 1);
    for (const char* name : {"unconfirmed", "disabled", "no-secret"})
        EXPECT_TRUE(starts(QString::fromLatin1(name)).isEmpty()) << name;
}

TEST_F(ToolServerHubTest, ServersFollowTheList)
{
    make();
    hub->start();
    // The server is added after start() and is disabled, so it gets a row and an off state but no
    // server object.
    const QString id = add(entry(QStringLiteral("files"), {}, false, true));
    EXPECT_EQ(state(id), ToolServerState::off());
    EXPECT_EQ(hub->server(id), nullptr);

    // Enabled: started.
    ToolServerEntry changed = *list->server(id);
    changed.enabled = true;
    ASSERT_EQ(list->update(changed), QString());
    ASSERT_TRUE(settles(id));
    EXPECT_EQ(state(id).kind, Kind::ready);
    ASSERT_EQ(starts(QStringLiteral("files")).size(), 1);
    const qint64 first = starts(QStringLiteral("files")).first();

    // Renamed: the same process goes on.
    changed.name = QStringLiteral("notes");
    ASSERT_EQ(list->update(changed), QString());
    EXPECT_EQ(role(0, ToolServerHub::NameRole).toString(), QStringLiteral("notes"));
    EXPECT_EQ(state(id).kind, Kind::ready);
    // A rename is handled in place: the first pid is still alive and no new start is logged.
    EXPECT_FALSE(test::processGone(first));

    // Disabled: stopped.
    changed.enabled = false;
    ASSERT_EQ(list->update(changed), QString());
    EXPECT_EQ(state(id), ToolServerState::off());
    // The process ends asynchronously, so this waits for it, while the state is already off.
    EXPECT_TRUE(test::waitUntil([first] { return test::processGone(first); }));

    // Enabled again, then given another command line: a new process each time.
    changed.enabled = true;
    ASSERT_EQ(list->update(changed), QString());
    ASSERT_TRUE(settles(id));
    ASSERT_EQ(starts(QStringLiteral("files")).size(), 2);
    const qint64 second = starts(QStringLiteral("files")).last();
    // A changed command line restarts the server: a third pid is logged and the second one ends.
    changed.arguments << QStringLiteral("--page-size") << QStringLiteral("4");
    ASSERT_EQ(list->update(changed), QString());
    ASSERT_TRUE(settles(id));
    EXPECT_EQ(state(id).kind, Kind::ready);
    ASSERT_EQ(starts(QStringLiteral("files")).size(), 3);
    EXPECT_TRUE(test::waitUntil([second] { return test::processGone(second); }));
    const qint64 third = starts(QStringLiteral("files")).last();

    // Removed: stopped, and its row goes.
    const QString other = add(entry(QStringLiteral("other")));
    ASSERT_EQ(hub->rowCount(), 2);
    ASSERT_TRUE(settles(other));
    ASSERT_TRUE(list->remove(id));
    ASSERT_EQ(hub->rowCount(), 1);
    EXPECT_EQ(role(0, ToolServerHub::IdRole).toString(), other);
    EXPECT_EQ(state(other).kind, Kind::ready);
    EXPECT_TRUE(test::waitUntil([third] { return test::processGone(third); }));
}

// What the hub follows: a kept server changed in place, never into one
// the list cannot hold.
TEST_F(ToolServerHubTest, AChangedServerIsKeptOnlyWhenTheListCanHoldIt)
{
    make();
    // Both servers are disabled and unconfirmed, so the hub starts nothing while the refused
    // updates are tried.
    const QString id = add(entry(QStringLiteral("files"), {}, false, false));
    add(entry(QStringLiteral("notes"), {}, false, false));
    ToolServerEntry changed = *list->server(id);
    struct Case {
        const char* what;
        std::function<void(ToolServerEntry&)> change;
        QString problem;
    };
    const Case cases[] = {
        {"a taken name", [](ToolServerEntry& e) { e.name = QStringLiteral(" notes "); },
         QStringLiteral("A tool server is already named 'notes'.")},
        {"no name", [](ToolServerEntry& e) { e.name = QStringLiteral("  "); },
         QStringLiteral("A tool server needs a name.")},
        {"no command", [](ToolServerEntry& e) { e.command.clear(); },
         QStringLiteral("The tool server 'files' needs a command.")},
        {"an unknown server", [](ToolServerEntry& e) { e.id = QStringLiteral("no-such-id"); },
         QStringLiteral("There is no such tool server.")},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so one refusal cannot carry into the next case.
        ToolServerEntry wrong = changed;
        c.change(wrong);
        EXPECT_EQ(list->update(wrong), c.problem) << c.what;
    }
    // After four refused updates the kept entry is unchanged.
    EXPECT_EQ(*list->server(id), changed);

    changed.enabled = changed.confirmed = true;
    ASSERT_EQ(list->update(changed), QString());
    // A new list read from the same store shows that the accepted change was written to the
    // preferences, not only held in memory.
    ToolServerList reread(store, *keys);
    ASSERT_NE(reread.server(id), nullptr);
    EXPECT_TRUE(reread.server(id)->enabled && reread.server(id)->confirmed) << "kept in the preferences";
}

TEST_F(ToolServerHubTest, AServerThatStopsStaysStoppedUntilRestarted)
{
    make();
    const QString id = add(entry(QStringLiteral("fragile")));
    const QString off = add(entry(QStringLiteral("off"), {}, false, true));
    hub->start();
    ASSERT_TRUE(settles(id));
    // The test server's "crash" tool makes it exit with code 3. The pending call fails with that
    // code, and the state records it.
    EXPECT_EQ(call(id, QStringLiteral("crash")).failure, QStringLiteral("The tool server stopped (exit code 3)."));
    EXPECT_EQ(state(id), ToolServerState::stopped(3));
    EXPECT_EQ(role(0, ToolServerHub::StateRole).toString(), QStringLiteral("Stopped (exit code 3)"));

    // Time passes, with the client's own timers too: nothing starts it again.
    clock.advance(10min);
    // A condition that is never true turns waitUntil into 300 ms of event-loop time.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(state(id), ToolServerState::stopped(3));
    EXPECT_EQ(starts(QStringLiteral("fragile")).size(), 1);

    EXPECT_TRUE(hub->restart(id));
    ASSERT_TRUE(settles(id));
    EXPECT_EQ(state(id).kind, Kind::ready);
    EXPECT_EQ(starts(QStringLiteral("fragile")).size(), 2);
    // restart() refuses a disabled server and an unknown id, and neither one starts a process.
    EXPECT_FALSE(hub->restart(off)) << "a server that is not enabled is not started";
    EXPECT_FALSE(hub->restart(QStringLiteral("no-such-id")));
    EXPECT_TRUE(starts(QStringLiteral("off")).isEmpty());
}

TEST_F(ToolServerHubTest, AServerStartsOnceTheKeyringHasGivenItsSecrets)
{
    // Mode::held keeps the keyring's replies back until answerHeld().
    make(Mode::held);
    ToolServerEntry e = entry(QStringLiteral("keyed"));
    e.environment = QStringList{QStringLiteral("QUORVEL_TEST_VALUE")};
    const QString id = add(e);
    const QString account = list->server(id)->secretAccount(QStringLiteral("QUORVEL_TEST_VALUE"));
    // The secret is stored before start(), so only the held reply stands between the hub and the
    // value.
    keyring->entries.insert(account, QStringLiteral("secret value"));

    hub->start();
    // The server stays starting while its secret is awaited, and no process is forked in that
    // time.
    EXPECT_EQ(state(id), ToolServerState::starting());
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(starts(QStringLiteral("keyed")).isEmpty()) << "started before its secret was known";

    // Once the reply is released, the hub starts the process and it becomes ready.
    keyring->answerHeld();
    ASSERT_TRUE(settles(id));
    ASSERT_EQ(state(id).kind, Kind::ready) << state(id).description().toStdString();
    const auto where = call(id, QStringLiteral("whereami"));
    ASSERT_TRUE(where.result);
    // The reply text ends with the stored value, which shows the secret reached the started
    // process.
    EXPECT_TRUE(where.result->content.first().text.endsWith(QStringLiteral(" secret value")));
}

// Quitting: every server is asked to end (its input closed), then made to,
// and shutDown() returns once they and what they started are gone.
TEST_F(ToolServerHubTest, ShuttingDownEndsEveryServerAndWhatItStarted)
{
    make();
    const QString polite = add(entry(QStringLiteral("polite")));
    // These two test-server flags make this server the stubborn one described below.
    const QString stubborn = add(entry(QStringLiteral("stubborn"), {"--linger", "--ignore-term"}));
    hub->start();
    ASSERT_TRUE(settles(polite));
    ASSERT_TRUE(settles(stubborn));
    // The first two pids are the servers themselves, in this order. The "spawn" calls add one
    // child of each, whose pid is returned as text.
    QList<qint64> processes = starts(QStringLiteral("polite")) + starts(QStringLiteral("stubborn"));
    for (const QString& id : {polite, stubborn}) {
        const auto spawned = call(id, QStringLiteral("spawn"));
        ASSERT_TRUE(spawned.result);
        processes << spawned.result->content.first().text.toLongLong();
    }
    ASSERT_EQ(processes.size(), 4);
    for (qint64 pid : processes)
        ASSERT_FALSE(test::processGone(pid));

    // The stubborn one outlasts its input and SIGTERM; the clock moves past
    // both graces while shutDown() waits.
    QTimer::singleShot(100, [this] { clock.advance(2s); });
    // These timers can only fire while shutDown() runs the event loop as it waits; two advances of
    // 2s each move the fake clock past both graces.
    QTimer::singleShot(200, [this] { clock.advance(2s); });
    hub->shutDown(60s);
    // The servers themselves are gone when it returns; what they started
    // was killed with their groups.
    EXPECT_TRUE(test::processGone(processes[0]));
    EXPECT_TRUE(test::processGone(processes[1]));
    for (qint64 pid : processes)
        EXPECT_TRUE(test::waitUntil([pid] { return test::processGone(pid); })) << pid;
    EXPECT_EQ(state(polite), ToolServerState::off());
    EXPECT_EQ(role(1, ToolServerHub::StateRole).toString(), QStringLiteral("Off"));

    // After shutDown() the hub starts nothing more: restart() is refused, start() makes no server,
    // and "polite" still has only its one start.
    EXPECT_FALSE(hub->restart(polite));
    hub->start();
    EXPECT_EQ(hub->server(polite), nullptr);
    EXPECT_EQ(starts(QStringLiteral("polite")).size(), 1);
}

}  // namespace
}  // namespace quorvel
