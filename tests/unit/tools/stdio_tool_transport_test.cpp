/*
 * Runs ToolServer against a real test server process through StdioToolTransport on the system
 * clock, waiting with test::waitUntil for state changes and call outcomes. The Client fixture
 * builds a ToolServer whose factory makes a fresh transport from fixed options. The test server's
 * command-line flags pick its behaviour: garbage output, standard error lines, a bad schema,
 * lingering, or ignoring SIGTERM. The tests cover calls and logging, messages larger than a pipe,
 * forms answered mid-call, environment and working folder, and time-outs. They also cover crashes,
 * oversized lines, start failures, closing the whole process group, and the server ending when its
 * host is killed.
 */
#include "tools/StdioToolTransport.h"

#include "platform/SystemClock.h"
#include "support/Processes.h"
#include "support/Wait.h"
#include "tools/ToolServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Kind = ToolServerState::Kind;

// The test server's path comes from the QUORVEL_TEST_TOOL_SERVER build definition.
const QString serverProgram = QStringLiteral(QUORVEL_TEST_TOOL_SERVER);

StdioToolTransport::Options serverOptions(QStringList arguments = {})
{
    StdioToolTransport::Options options;
    options.command = serverProgram;
    options.arguments = std::move(arguments);
    // A short terminate grace keeps shutdown brief for servers that ignore the end of their input
    // or SIGTERM.
    options.terminateGrace = 100ms;
    return options;
}

// A client of the test server through the real transport.
struct Client {
    SystemClock clock;
    std::unique_ptr<ToolServer> server;

    // The factory captures options by value and this for the clock, so it can build a transport
    // each time the ToolServer asks while the Client lives.
    explicit Client(StdioToolTransport::Options options, ToolServerSettings settings = {})
    {
        server = std::make_unique<ToolServer>(
            settings,
            [this, options]() -> std::unique_ptr<ToolTransport> {
                return std::make_unique<StdioToolTransport>(options, clock);
            },
            clock);
    }

    // True once the state leaves starting within waitUntil's limit, whether the server became
    // ready or failed.
    bool startAndWait()
    {
        server->start();
        return test::waitUntil([this] { return server->state().kind != Kind::starting; });
    }

    // Waits for the callback. If none arrives, the failed expectation is recorded and a failure
    // outcome "(no answer)" is returned so the test can go on.
    ToolServer::CallOutcome call(const QString& name, json arguments = json::object())
    {
        std::optional<ToolServer::CallOutcome> outcome;
        server->callTool(name, std::move(arguments), [&outcome](const ToolServer::CallOutcome& o) { outcome = o; });
        EXPECT_TRUE(test::waitUntil([&outcome] { return outcome.has_value(); })) << name.toStdString();
        return outcome.value_or(ToolServer::CallOutcome{std::nullopt, QStringLiteral("(no answer)")});
    }

    // Gives the first content text, or the failure sentence wrapped in "(failed: ...)" when there
    // is no result or no content.
    static QString firstText(const ToolServer::CallOutcome& outcome)
    {
        if (!outcome.result || outcome.result->content.isEmpty())
            return QStringLiteral("(failed: %1)").arg(outcome.failure);
        return outcome.result->content.first().text;
    }
};

TEST(StdioToolTransport, AClientTalksToARealServerProcess)
{
    // The flags request paging by 4, a tool with a bad schema, non-JSON output before the first
    // message and three standard error lines. Despite all of them, the state must reach ready(15).
    Client client(serverOptions({"--page-size", "4", "--bad-schema", "--garbage-first", "--stderr", "3"}));
    ASSERT_TRUE(client.startAndWait());
    ASSERT_EQ(client.server->state(), ToolServerState::ready(15)) << client.server->state().description().toStdString();

    EXPECT_EQ(Client::firstText(client.call("echo", {{"text", "héllo"}})), QStringLiteral("héllo"));
    const auto sum = client.call("add", {{"a", 2}, {"b", 3.5}});
    ASSERT_TRUE(sum.result);
    // 2 + 3.5 comes back as structured content {"sum": 5.5}.
    EXPECT_EQ(sum.result->structuredContent, (json{{"sum", 5.5}}));
    const auto everything = client.call("everything");
    ASSERT_TRUE(everything.result);
    ASSERT_EQ(everything.result->content.size(), 6);
    // The second of six content items carries binary data beginning with the PNG signature.
    EXPECT_TRUE(everything.result->content[1].data.startsWith("\x89PNG"));
    // A tool error arrives as a result with isError set, not as a failed call.
    EXPECT_TRUE(client.call("fail").result->isError);
    EXPECT_EQ(Client::firstText(client.call("ping_client")), QStringLiteral("pong"));
    EXPECT_EQ(Client::firstText(client.call("log")), QStringLiteral("logged"));
    EXPECT_EQ(Client::firstText(client.call("garbage")), QStringLiteral("after garbage"));
    int reports = 0;
    std::optional<ToolServer::CallOutcome> progressed;
    // The progress callback must run once per step, three times, each time reporting a total of 3.
    client.server->callTool(
        QStringLiteral("progress"), {{"steps", 3}}, [&](const ToolServer::CallOutcome& o) { progressed = o; },
        [&reports](const JsonRpcSession::Progress& p) {
            ++reports;
            EXPECT_EQ(p.total, 3.0);
        });
    ASSERT_TRUE(test::waitUntil([&] { return progressed.has_value(); }));
    EXPECT_EQ(reports, 3);

    EXPECT_EQ(Client::firstText(client.call("change_tools")), QStringLiteral("changed"));
    // After change_tools the state becomes ready(16) on its own, with no further call.
    EXPECT_TRUE(test::waitUntil([&] { return client.server->state() == ToolServerState::ready(16); }));

    // Non-JSON lines, standard error, logging notifications and the left-out tool all end up in
    // the same log.
    const QStringList log = client.server->log();
    EXPECT_TRUE(log.contains(QStringLiteral("log line 2")));
    EXPECT_TRUE(log.contains(QStringLiteral("The tool server sent a line that is not JSON: Starting the server...")));
    EXPECT_TRUE(log.contains(QStringLiteral("The tool server sent a line that is not JSON: this is not JSON")));
    EXPECT_TRUE(log.contains(QStringLiteral("[warning] disk: almost full")));
    EXPECT_TRUE(log.contains(QStringLiteral("Left out the tool \"bad\": its input schema is not an object.")));
}

// Three 3 MiB echoes are queued without waiting. Each must come back whole and in order, and a
// small echo afterwards shows the stream still lines up.
TEST(StdioToolTransport, MessagesLargerThanThePipeGoOutWholeAndInOrder)
{
    Client client(serverOptions());
    ASSERT_TRUE(client.startAndWait());
    // Each far over what a pipe holds, sent one after another without
    // waiting: the rest of each waits for the server to read, behind nothing.
    std::vector<std::optional<ToolServer::CallOutcome>> outcomes(3);
    for (int i = 0; i < 3; ++i) {
        const std::string text(3 * 1024 * 1024, char('a' + i));
        client.server->callTool(QStringLiteral("echo"), {{"text", text}},
                                [&outcomes, i](const ToolServer::CallOutcome& o) { outcomes[i] = o; });
    }
    // 30000 raises waitUntil's limit for the large transfers.
    ASSERT_TRUE(test::waitUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o.has_value(); }); }, 30000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Client::firstText(*outcomes[i]), QString(3 * 1024 * 1024, QChar('a' + i))) << i;
    EXPECT_EQ(Client::firstText(client.call("echo", {{"text", "small"}})), QStringLiteral("small"));
}

TEST(StdioToolTransport, StandardErrorKeepsTheLastTwoHundredLines)
{
    Client client(serverOptions({"--stderr", "250"}));
    ASSERT_TRUE(client.startAndWait());
    ASSERT_TRUE(test::waitUntil([&] { return client.server->log().contains(QStringLiteral("log line 249")); }));
    const QStringList log = client.server->log();
    EXPECT_EQ(log.size(), 200);
    EXPECT_EQ(log.first(), QStringLiteral("log line 50"));
}

// The call stays pending while the form is listed. Answering the form with accept lets the tool
// finish and report what it received.
TEST(StdioToolTransport, AFormIsAnsweredWhileTheCallWaits)
{
    Client client(serverOptions());
    ASSERT_TRUE(client.startAndWait());
    std::optional<ToolServer::CallOutcome> outcome;
    client.server->callTool(QStringLiteral("elicit"), json::object(),
                            [&outcome](const ToolServer::CallOutcome& o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return !client.server->elicitations().isEmpty(); }));
    const auto form = client.server->elicitations().first();
    EXPECT_EQ(form.message, QStringLiteral("Who are you?"));
    // An empty sentence means the answer was taken.
    EXPECT_EQ(client.server->answerElicitation(form.key, ToolServer::ElicitationAction::accept, {{"age", "7"}}),
              QString());
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    // The tool's text is JSON. The age given as text "7" arrives as the integer 7, and a name the
    // test did not send is present.
    EXPECT_EQ(json::parse(Client::firstText(*outcome).toStdString()),
              (json{{"action", "accept"}, {"content", {{"name", "Ada"}, {"age", 7}}}}));
}

// The whereami tool reports its working folder and the environment value, and both must match what
// the options set.
TEST(StdioToolTransport, TheServerGetsItsEnvironmentAndFolder)
{
    QTemporaryDir folder;
    auto options = serverOptions();
    options.workingFolder = folder.path();
    options.environment.insert(QStringLiteral("QUORVEL_TEST_VALUE"), QStringLiteral("secret value"));
    Client client(options);
    ASSERT_TRUE(client.startAndWait());
    // Compared through canonicalPath, so a temporary folder reached through a symbolic link still
    // matches.
    EXPECT_EQ(Client::firstText(client.call("whereami")),
              QDir(folder.path()).canonicalPath() + QStringLiteral(" secret value"));
}

// A 100 ms call time-out, worded as "0.1 seconds", fails only the call, and the server stays
// ready.
TEST(StdioToolTransport, ASlowCallTimesOutAndTheServerStaysReady)
{
    ToolServerSettings settings;
    settings.callTimeout = 100ms;
    Client client(serverOptions(), settings);
    ASSERT_TRUE(client.startAndWait());
    const auto outcome = client.call("sleep", {{"ms", 3000}});
    EXPECT_EQ(outcome.failure, QStringLiteral("The tool server did not answer in 0.1 seconds."));
    EXPECT_EQ(client.server->state().kind, Kind::ready);
}

// A silent server does not finish initializing within 100 ms, so the whole server fails with the
// time-out sentence.
TEST(StdioToolTransport, AServerThatNeverAnswersFailsAfterTheInitializeTimeOut)
{
    ToolServerSettings settings;
    settings.initializeTimeout = 100ms;
    Client client(serverOptions({"--silent"}), settings);
    ASSERT_TRUE(client.startAndWait());
    EXPECT_EQ(client.server->state(),
              ToolServerState::failed(QStringLiteral("The tool server did not answer in 0.1 seconds.")));
}

// The crash tool makes the process exit with code 3 mid-call. The pending call fails with the stop
// sentence, the state becomes stopped(3), and its last standard error line stays in the log.
TEST(StdioToolTransport, AServerThatExitsMidCallFailsTheCall)
{
    Client client(serverOptions());
    ASSERT_TRUE(client.startAndWait());
    const auto outcome = client.call("crash");
    EXPECT_EQ(outcome.failure, QStringLiteral("The tool server stopped (exit code 3)."));
    EXPECT_EQ(client.server->state(), ToolServerState::stopped(3));
    EXPECT_TRUE(client.server->log().contains(QStringLiteral("crashing now")));
}

// An oversized line is fatal: the pending call and the server both fail with the same sentence.
TEST(StdioToolTransport, ALineOverSixteenMegabytesClosesTheServer)
{
    Client client(serverOptions());
    ASSERT_TRUE(client.startAndWait());
    const auto outcome = client.call("huge_line");
    const QString sentence = QStringLiteral("The tool server sent a message larger than 16 MB.");
    EXPECT_EQ(outcome.failure, sentence);
    EXPECT_EQ(client.server->state(), ToolServerState::failed(sentence));
}

// sentenceStart is matched as a prefix of the failed state's sentence, leaving the rest of the
// text open.
struct StartCase {
    const char* name;
    QString command;
    QString workingFolder;
    const char* sentenceStart;
};

class StartFailures : public ::testing::TestWithParam<StartCase> {};

// Every case must end in the failed state rather than stay in starting.
TEST_P(StartFailures, ServersThatCannotStartFailWithASentence)
{
    auto options = serverOptions();
    options.command = GetParam().command;
    options.workingFolder = GetParam().workingFolder;
    Client client(options);
    ASSERT_TRUE(client.startAndWait());
    EXPECT_EQ(client.server->state().kind, Kind::failed);
    EXPECT_TRUE(client.server->state().sentence.startsWith(QLatin1String(GetParam().sentenceStart)))
        << client.server->state().sentence.toStdString();
}

// The cases are a missing program, a missing working folder, and a program that exits with code 1
// before answering.
INSTANTIATE_TEST_SUITE_P(Cases, StartFailures,
                         ::testing::Values(StartCase{"NoSuchProgram", QStringLiteral("/nonexistent/tool-server"),
                                                     QString(), "The tool server could not be started: "},
                                           StartCase{
                                               "NoSuchFolder", serverProgram, QStringLiteral("/nonexistent/folder"),
                                               "The tool server's working folder /nonexistent/folder does not exist."},
                                           StartCase{"ExitsAtOnce", QStringLiteral("/bin/false"), QString(),
                                                     "The tool server stopped (exit code 1)."}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

struct CloseCase {
    const char* name;
    // Flags passed to the test server that choose how it reacts when closed.
    QStringList arguments;
};

class Closing : public ::testing::TestWithParam<CloseCase> {};

// Closing ends the server and everything in its process group, whether it
// leaves when its input ends, on SIGTERM, or only to SIGKILL.
TEST_P(Closing, EndsTheServerAndItsGroup)
{
    // Uses the transport directly, without ToolServer, to watch its signals and process ids.
    SystemClock clock;
    StdioToolTransport transport(serverOptions(GetParam().arguments), clock);
    std::vector<json> received;
    std::optional<ToolTransport::Ending> ending;
    QObject::connect(&transport, &ToolTransport::messageReceived,
                     [&received](const QByteArray& m) { received.push_back(json::parse(m.toStdString())); });
    QObject::connect(&transport, &ToolTransport::closed, [&ending](const ToolTransport::Ending& e) { ending = e; });
    bool opened = false;
    QObject::connect(&transport, &ToolTransport::opened, [&opened] { opened = true; });
    transport.start();
    ASSERT_TRUE(test::waitUntil([&] { return opened; }));
    const qint64 serverPid = transport.processId();
    // The server leads its own process group, so its group id equals its process id.
    EXPECT_EQ(::getpgid(pid_t(serverPid)), pid_t(serverPid)) << "a process group of its own";
    transport.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"spawn"}})");
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }));
    // The spawn tool answers with the process id of a child it started, as text.
    const qint64 leftBehind = std::stoll(received[0]["result"]["content"][0]["text"].get<std::string>());
    ASSERT_FALSE(test::processGone(leftBehind));

    // close must report requested, end the server and, shortly after, the child left behind.
    transport.close();
    ASSERT_TRUE(test::waitUntil([&] { return ending.has_value(); }));
    EXPECT_TRUE(ending->requested);
    EXPECT_TRUE(test::processGone(serverPid));
    EXPECT_TRUE(test::waitUntil([&] { return test::processGone(leftBehind); }));
}

INSTANTIATE_TEST_SUITE_P(Servers, Closing,
                         ::testing::Values(CloseCase{"LeavesWhenInputEnds", {}},
                                           // What it started ignores SIGTERM too.
                                           CloseCase{"LeavesWhenInputEndsItsChildDoesNot", {"--ignore-term"}},
                                           CloseCase{"LeavesOnTerminate", {"--linger"}},
                                           CloseCase{"LeavesOnlyWhenKilled", {"--linger", "--ignore-term"}}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// The host program starts the server with --linger and prints the server's process id on its first
// line. Killing the host with SIGKILL gives it no chance to stop the server, which must still end.
TEST(StdioToolTransport, TheServerDiesWithTheAppThatStartedIt)
{
    QProcess app;
    app.start(QStringLiteral(QUORVEL_TEST_TOOL_HOST), {serverProgram, QStringLiteral("--linger")});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&app] { return app.canReadLine(); }));
    const qint64 serverPid = app.readLine().trimmed().toLongLong();
    ASSERT_GT(serverPid, 0);
    ASSERT_FALSE(test::processGone(serverPid));
    ::kill(pid_t(app.processId()), SIGKILL);
    ASSERT_TRUE(app.waitForFinished());
    EXPECT_TRUE(test::waitUntil([serverPid] { return test::processGone(serverPid); }));
}

}  // namespace
}  // namespace quorvel
