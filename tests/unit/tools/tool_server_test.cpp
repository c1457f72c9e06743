/*
 * Drives ToolServer against an in-memory transport whose scripted peer answers initialize, pages
 * through tools/list and hands tools/call to a test hook, with a fake clock that tests advance by
 * hand so timeouts and throttling can be stepped exactly. Each test builds a Fixture, may change
 * what the script answers, and calls start(). It then checks state(), tools(), log() and
 * elicitations(), plus the messages the transport recorded as sent. The tests read the results
 * right after start() and each call without waiting. The fixture's factory rebinds transport every
 * time the server asks for a new one, so a restart leaves any saved pointer on the old transport.
 */
#include "tools/ToolServer.h"

#include "MemoryTransport.h"
#include "support/FakeClock.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::MemoryTransport;
using Kind = ToolServerState::Kind;

// Builds the JSON-RPC success reply to request, echoing its id; tests also pass a bare {"id": n}
// object to build the reply they expect the client to have sent.
json answer(const json& request, json result)
{
    return {{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", std::move(result)}};
}

// Tool description as tools/list returns it; the default schema is the plain object schema that
// the listing test keeps.
json tool(const std::string& name, json schema = {{"type", "object"}})
{
    return {{"name", name}, {"inputSchema", std::move(schema)}};
}

// A client against a memory transport whose script plays a well-behaved
// server, unless a test changes what it answers.
struct Fixture {
    test::FakeClock clock;
    ToolServerSettings settings;
    // Non-owning; points at the transport the factory made most recently, which it hands to the
    // server as a unique_ptr, so it changes on each restart.
    MemoryTransport* transport = nullptr;
    std::unique_ptr<ToolServer> server;
    // What the script answers.
    std::string version = "2025-11-25";
    bool answerInitialize = true;
    // Each entry is one page of tools; the script hands out page n for cursor "n" and adds
    // nextCursor while pages remain.
    std::vector<json> toolPages = {json::array({tool("echo"), tool("add")})};
    // Left empty, tools/call requests go unanswered, which the timeout, exit, cancel and stop
    // tests rely on.
    std::function<void(const json&)> onCall;
    // The tools change while this many lists are being read.
    int changesWhileListing = 0;

    Fixture()
    {
        settings.name = QStringLiteral("test");
        server = std::make_unique<ToolServer>(
            settings,
            [this]() -> std::unique_ptr<ToolTransport> {
                auto t = std::make_unique<MemoryTransport>();
                transport = t.get();
                // The script receives each message the client sends; play decides whether and how
                // the scripted server answers.
                t->script = [this](const json& m) { play(m); };
                return t;
            },
            clock);
    }

    void play(const json& m)
    {
        const std::string method = m.value("method", "");
        if (method == "initialize" && answerInitialize) {
            transport->serverSays(answer(m, {{"protocolVersion", version},
                                             {"capabilities", {{"tools", {{"listChanged", true}}}}},
                                             {"serverInfo", {{"name", "s"}, {"version", "1"}}}}));
        } else if (method == "tools/list") {
            // Reports a change before the answer, so it arrives while this listing is still being
            // read; the post-decrement both passes the test and spends one change, e.g. 1 makes
            // only the first listing see a change.
            if (changesWhileListing > 0 && changesWhileListing--)
                transport->serverSays({{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}});
            const std::size_t page =
                m["params"].contains("cursor") ? std::stoul(m["params"]["cursor"].get<std::string>()) : 0;
            json result = {{"tools", toolPages.at(page)}};
            // With three pages, page 0 gets nextCursor "1", page 1 gets "2" and page 2 none, which
            // ends the listing.
            if (page + 1 < toolPages.size())
                result["nextCursor"] = std::to_string(page + 1);
            transport->serverSays(answer(m, result));
        } else if (method == "tools/call" && onCall) {
            onCall(m);
        }
    }

    QStringList toolNames() const
    {
        QStringList names;
        for (const ToolDescription& t : server->tools())
            names << t.name;
        return names;
    }

    // Calls a tool; the outcome lands in the returned slot.
    std::shared_ptr<std::optional<ToolServer::CallOutcome>> call(const QString& name, json arguments = json::object())
    {
        // Shared so the callback can fill the slot whenever the outcome arrives; an empty optional
        // means no outcome yet.
        auto slot = std::make_shared<std::optional<ToolServer::CallOutcome>>();
        server->callTool(name, std::move(arguments), [slot](const ToolServer::CallOutcome& o) { *slot = o; });
        return slot;
    }
};

TEST(ToolServer, IntroducesItselfWithWhatItReallySupportsThenLists)
{
    Fixture f;
    f.server->start();
    // ready(2) carries the count of the two tools on the single default page.
    ASSERT_EQ(f.server->state(), ToolServerState::ready(2));
    EXPECT_EQ(f.toolNames(), (QStringList{"echo", "add"}));
    // Expected order: initialize, then notifications/initialized, then the first tools/list.
    ASSERT_GE(f.transport->sent.size(), 3u);
    const json& init = f.transport->sent[0];
    EXPECT_EQ(init["method"], "initialize");
    EXPECT_EQ(init["params"]["protocolVersion"], "2025-11-25");
    // Forms, and nothing we do not do: no sampling, no roots, no url mode.
    EXPECT_EQ(init["params"]["capabilities"], (json{{"elicitation", {{"form", json::object()}}}}));
    EXPECT_EQ(init["params"]["clientInfo"]["name"], "quorvel");
    EXPECT_FALSE(init["params"]["clientInfo"]["version"].get<std::string>().empty());
    EXPECT_EQ(f.transport->sent[1],
              (json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}, {"params", json::object()}}));
    EXPECT_EQ(f.transport->sent[2]["method"], "tools/list");
    EXPECT_EQ(f.server->protocolVersion(), QStringLiteral("2025-11-25"));
}

// One revision the scripted server answers with, and whether the client should keep the session.
struct VersionCase {
    const char* name;
    const char* answered;
    bool accepted;
};

class VersionNegotiation : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionNegotiation, AcceptsTheRevisionsWeSpeakOnly)
{
    Fixture f;
    f.version = GetParam().answered;
    f.server->start();
    if (GetParam().accepted) {
        EXPECT_EQ(f.server->state().kind, Kind::ready);
        EXPECT_EQ(f.server->protocolVersion(), QString::fromLatin1(GetParam().answered));
        return;
    }
    // A rejected revision fails with a sentence naming both versions, closes the transport and
    // never sends notifications/initialized.
    EXPECT_EQ(f.server->state(),
              ToolServerState::failed(QStringLiteral("The tool server speaks protocol version %1, which Quorvel does "
                                                     "not (Quorvel asked for 2025-11-25).")
                                          .arg(QLatin1String(GetParam().answered))));
    EXPECT_TRUE(f.transport->closeAsked);
    EXPECT_TRUE(f.transport->sentWith("notifications/initialized").empty());
}

// The last argument names each instance by VersionCase::name instead of its index.
INSTANTIATE_TEST_SUITE_P(
    Revisions, VersionNegotiation,
    ::testing::Values(VersionCase{"Current", "2025-11-25", true}, VersionCase{"June2025", "2025-06-18", true},
                      VersionCase{"March2025", "2025-03-26", true}, VersionCase{"November2024", "2024-11-05", true},
                      VersionCase{"Future", "2026-07-28", false}, VersionCase{"Nonsense", "latest", false}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST(ToolServer, MessagesAfterAFailureInTheSameBatchGoNowhere)
{
    Fixture f;
    // The script stays silent so the test can deliver the initialize reply itself, as the first
    // message of a batch.
    f.answerInitialize = false;
    f.server->start();
    const json& init = f.transport->sent.at(0);
    // The failed handshake ends the session halfway through the batch.
    f.transport->serverSays(json::array({answer(init, {{"protocolVersion", "1.0"}, {"capabilities", json::object()}}),
                                         {{"jsonrpc", "2.0"},
                                          {"id", 5},
                                          {"method", "elicitation/create"},
                                          {"params", {{"message", "?"}, {"requestedSchema", {{"type", "object"}}}}}},
                                         {{"jsonrpc", "2.0"}, {"id", 6}, {"method", "ping"}}}));
    // Protocol "1.0" is not accepted, so the session fails on the first message; the elicitation
    // is not published and the ping gets no answer, leaving only initialize in sent.
    EXPECT_EQ(f.server->state().kind, Kind::failed);
    EXPECT_TRUE(f.server->elicitations().isEmpty());
    EXPECT_EQ(f.transport->sent.size(), 1u);
}

TEST(ToolServer, ListsEveryPageAndLeavesOutToolsItCannotUse)
{
    Fixture f;
    // Page 0 keeps a and drops not-object for its string schema; page 1 drops b for its array
    // schema, a second a and a nameless tool; page 2 keeps c.
    f.toolPages = {
        json::array({tool("a"), tool("not-object", {{"type", "string"}})}),
        json::array({tool("b", json::array()), tool("a"), {{"inputSchema", {{"type", "object"}}}}}),
        json::array({tool("c")}),
    };
    f.server->start();
    EXPECT_EQ(f.toolNames(), (QStringList{"a", "c"}));
    EXPECT_EQ(f.server->state(), ToolServerState::ready(2));
    // One request per page: the first without a cursor, then cursors "1" and "2".
    EXPECT_EQ(f.transport->sentWith("tools/list").size(), 3u);
    const QStringList log = f.server->log();
    EXPECT_TRUE(log.contains(QStringLiteral("Left out the tool \"not-object\": its input schema is not an object.")))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Left out the tool \"b\": its input schema is not an object.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Left out a second tool named \"a\".")));
    EXPECT_TRUE(log.contains(QStringLiteral("Left out a tool without a name.")));
}

TEST(ToolServer, ListsAgainWhenTheServerSaysItsToolsChanged)
{
    Fixture f;
    f.server->start();
    int changes = 0;
    // Connected after start, so the initial listing is not counted.
    QObject::connect(f.server.get(), &ToolServer::toolsChanged, [&changes] { ++changes; });
    // Swapped in before the notification so the re-listing returns three tools.
    f.toolPages = {json::array({tool("echo"), tool("add"), tool("extra")})};
    f.transport->serverSays({{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.server->state(), ToolServerState::ready(3));
    EXPECT_EQ(f.toolNames(), (QStringList{"echo", "add", "extra"}));
}

TEST(ToolServer, AChangeWhileTheFirstListIsReadIsListedAgain)
{
    Fixture f;
    f.changesWhileListing = 1;
    f.server->start();
    // The change reported during the first listing forces exactly one more listing; the counter is
    // then spent, so the second listing is quiet.
    EXPECT_EQ(f.transport->sentWith("tools/list").size(), 2u);
    EXPECT_EQ(f.server->state(), ToolServerState::ready(2));
}

TEST(ToolServer, AServerThatChangesOnEveryListingIsListedOnceASecond)
{
    Fixture f;
    // Large enough that every listing in this test reports a change.
    f.changesWhileListing = 1000;
    f.server->start();
    EXPECT_EQ(f.server->state(), ToolServerState::ready(2));
    const std::size_t atStart = f.transport->sentWith("tools/list").size();
    // Three while starting, then the change reported in the last of them.
    EXPECT_EQ(atStart, 4u);
    // Re-listings are held to one per second: nothing at 999 ms, one at 1 s, then ten more over
    // the next ten seconds.
    f.clock.advance(999ms);
    EXPECT_EQ(f.transport->sentWith("tools/list").size(), atStart);
    f.clock.advance(1ms);
    EXPECT_EQ(f.transport->sentWith("tools/list").size(), atStart + 1);
    f.clock.advance(10s);
    EXPECT_EQ(f.transport->sentWith("tools/list").size(), atStart + 11);
    // Once quiet, a change is listed at once; another right after it waits.
    f.changesWhileListing = 0;
    // Two quiet seconds let the last held-back listing run and the one-second gap pass.
    f.clock.advance(2s);
    const std::size_t settled = f.transport->sentWith("tools/list").size();
    f.transport->serverSays({{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}});
    f.transport->serverSays({{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}});
    // Only the first notification is listed at once; the second waits out the one-second gap.
    EXPECT_EQ(f.transport->sentWith("tools/list").size(), settled + 1);
    f.clock.advance(1s);
    EXPECT_EQ(f.transport->sentWith("tools/list").size(), settled + 2);
}

TEST(ToolServer, AServerThatNeverAnswersInitializeFailsAfterItsTimeOut)
{
    Fixture f;
    f.answerInitialize = false;
    f.server->start();
    // Still starting just before the 30-second handshake timeout; it fails exactly at 30 s.
    EXPECT_EQ(f.server->state().kind, Kind::starting);
    f.clock.advance(29s);
    EXPECT_EQ(f.server->state().kind, Kind::starting);
    f.clock.advance(1s);
    EXPECT_EQ(f.server->state(),
              ToolServerState::failed(QStringLiteral("The tool server did not answer in 30 seconds.")));
    EXPECT_TRUE(f.transport->closeAsked);
    // The protocol does not let a client cancel initialize.
    EXPECT_TRUE(f.transport->sentWith("notifications/cancelled").empty());
}

TEST(ToolServer, CallsDecodeEveryKindOfContent)
{
    Fixture f;
    // Checks the request's name and arguments, then answers with eight content parts, two of which
    // cannot be decoded.
    f.onCall = [&f](const json& m) {
        EXPECT_EQ(m["params"]["name"], "add");
        EXPECT_EQ(m["params"]["arguments"], (json{{"a", 1}, {"b", 2}}));
        f.transport->serverSays(answer(
            m,
            {{"content",
              json::array({{{"type", "text"}, {"text", "3"}},
                           {{"type", "image"}, {"data", "iVBORw=="}, {"mimeType", "image/png"}},
                           {{"type", "audio"}, {"data", "AAEC"}, {"mimeType", "audio/wav"}},
                           {{"type", "resource_link"}, {"uri", "file:///n.txt"}, {"name", "n.txt"}, {"title", "Notes"}},
                           {{"type", "resource"},
                            {"resource", {{"uri", "file:///a"}, {"text", "A"}, {"mimeType", "text/plain"}}}},
                           {{"type", "resource"}, {"resource", {{"uri", "file:///b"}, {"blob", "AAEC"}}}},
                           {{"type", "hologram"}},
                           {{"type", "image"}, {"data", "not base64!"}, {"mimeType", "image/png"}}})},
             {"structuredContent", {{"sum", 3}}},
             {"isError", false}}));
    };
    f.server->start();
    const auto outcome = f.call(QStringLiteral("add"), {{"a", 1}, {"b", 2}});
    ASSERT_TRUE(*outcome);
    ASSERT_TRUE((*outcome)->result) << (*outcome)->failure.toStdString();
    const ToolCallResult& r = *(*outcome)->result;
    using C = ToolContent::Kind;
    // Six of the eight parts remain: the unknown hologram type and the image whose data is not
    // base64 are dropped.
    ASSERT_EQ(r.content.size(), 6);
    EXPECT_EQ(r.content[0].kind, C::text);
    EXPECT_EQ(r.content[0].text, QStringLiteral("3"));
    EXPECT_EQ(r.content[1].kind, C::image);
    EXPECT_EQ(r.content[1].data, QByteArray::fromBase64("iVBORw=="));
    EXPECT_EQ(r.content[1].mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(r.content[2].kind, C::audio);
    // "AAEC" decodes to the three bytes 0x00 0x01 0x02.
    EXPECT_EQ(r.content[2].data, QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(r.content[3].kind, C::resourceLink);
    EXPECT_EQ(r.content[3].uri, QStringLiteral("file:///n.txt"));
    EXPECT_EQ(r.content[3].title, QStringLiteral("Notes"));
    // The embedded text resource carries its text; content[5] is the blob resource, decoded like
    // the audio part.
    EXPECT_EQ(r.content[4].kind, C::resource);
    EXPECT_EQ(r.content[4].text, QStringLiteral("A"));
    EXPECT_EQ(r.content[5].data, QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(r.structuredContent, (json{{"sum", 3}}));
    EXPECT_FALSE(r.isError);
    // The parts it could not read are in the log, not in the result.
    EXPECT_EQ(f.server->log().filter(QStringLiteral("Left out")).size(), 2) << f.server->log().join('\n').toStdString();
}

TEST(ToolServer, AToolsOwnFailureIsAResultAndTheServersIsASentence)
{
    Fixture f;
    f.onCall = [&f](const json& m) {
        // A JSON-RPC error for "broken"; any other tool gets a normal result flagged isError.
        if (m["params"]["name"] == "broken")
            f.transport->serverSays({{"jsonrpc", "2.0"},
                                     {"id", m["id"]},
                                     {"error", {{"code", -32602}, {"message", "Unknown tool: broken"}}}});
        else
            f.transport->serverSays(
                answer(m, {{"content", json::array({{{"type", "text"}, {"text", "disk full"}}})}, {"isError", true}}));
    };
    f.server->start();
    const auto toolError = f.call(QStringLiteral("write"));
    const auto serverError = f.call(QStringLiteral("broken"));
    // A result with isError stays a result, while a JSON-RPC error leaves no result and only a
    // failure sentence built from the error's message.
    ASSERT_TRUE(*toolError && (**toolError).result);
    EXPECT_TRUE((**toolError).result->isError);
    ASSERT_TRUE(*serverError);
    EXPECT_FALSE((**serverError).result);
    EXPECT_EQ((**serverError).failure, QStringLiteral("The tool server reported an error: Unknown tool: broken"));
}

TEST(ToolServer, CallsTimeOutAfterTheServersOwnTimeOut)
{
    Fixture f;
    f.settings.callTimeout = 5s;
    // Rebuilt so the changed callTimeout takes effect; the factory matches the constructor's but
    // captures the fixture by reference.
    f.server = std::make_unique<ToolServer>(
        f.settings,
        [&f]() -> std::unique_ptr<ToolTransport> {
            auto t = std::make_unique<MemoryTransport>();
            f.transport = t.get();
            t->script = [&f](const json& m) { f.play(m); };
            return t;
        },
        f.clock);
    f.server->start();
    // onCall is unset, so echo is never answered and only the timeout can end the call.
    const auto outcome = f.call(QStringLiteral("echo"));
    f.clock.advance(4999ms);
    EXPECT_FALSE(*outcome);
    f.clock.advance(1ms);
    ASSERT_TRUE(*outcome);
    EXPECT_EQ((**outcome).failure, QStringLiteral("The tool server did not answer in 5 seconds."));
    // A timed-out call leaves the server ready.
    EXPECT_EQ(f.server->state().kind, Kind::ready);
}

TEST(ToolServer, AServerThatExitsMidCallFailsEveryCallInFlight)
{
    Fixture f;
    f.server->start();
    const auto first = f.call(QStringLiteral("echo"));
    const auto second = f.call(QStringLiteral("add"));
    // Ends the transport with exit code 3 while both calls are pending.
    f.transport->exit(3);
    for (const auto& outcome : {first, second}) {
        ASSERT_TRUE(*outcome);
        EXPECT_EQ((**outcome).failure, QStringLiteral("The tool server stopped (exit code 3)."));
    }
    EXPECT_EQ(f.server->state(), ToolServerState::stopped(3));
    EXPECT_EQ(f.server->state().description(), QStringLiteral("Stopped (exit code 3)"));
    // A stopped server is not restarted by itself; calls say it is not ready.
    const auto later = f.call(QStringLiteral("echo"));
    // The not-ready outcome is waited for, up to 5000, rather than checked at once after the call.
    EXPECT_TRUE(test::waitUntil([&] { return later->has_value(); }, 5000));
    EXPECT_EQ((**later).failure, QStringLiteral("The tool server is not ready."));
}

TEST(ToolServer, CancellingACallTellsTheServer)
{
    Fixture f;
    f.server->start();
    auto slot = std::make_shared<std::optional<ToolServer::CallOutcome>>();
    // callTool returns the request id, which the cancellation notification must name.
    const qint64 id = f.server->callTool(QStringLiteral("echo"), json::object(),
                                         [slot](const ToolServer::CallOutcome& o) { *slot = o; });
    f.server->cancelCall(id);
    // The callback has run with the cancel sentence even though the server never answered.
    ASSERT_TRUE(*slot);
    EXPECT_EQ((**slot).failure, QStringLiteral("The call was cancelled."));
    const auto cancelled = f.transport->sentWith("notifications/cancelled");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0]["params"]["requestId"], id);
}

TEST(ToolServer, PingsTheServerAndAnswersItsPings)
{
    Fixture f;
    f.server->start();
    const std::size_t before = f.transport->sent.size();
    std::optional<QString> answered, silent;
    f.server->ping([&answered](const QString& failure) { answered = failure; });
    ASSERT_EQ(f.transport->sent.size(), before + 1);
    EXPECT_EQ(f.transport->sent.back()["method"], "ping");
    // A successful ping reports an empty QString as its failure.
    f.transport->serverSays(answer(f.transport->sent.back(), json::object()));
    EXPECT_EQ(answered, QString());
    f.server->ping([&silent](const QString& failure) { silent = failure; });
    // The second ping is never answered and fails after 30 seconds.
    f.clock.advance(30s);
    EXPECT_EQ(silent, QStringLiteral("The tool server did not answer in 30 seconds."));
    // A ping from the server with a string id is answered with an empty result that echoes that
    // id.
    f.transport->serverSays({{"jsonrpc", "2.0"}, {"id", "srv-1"}, {"method", "ping"}});
    EXPECT_EQ(f.transport->sent.back(), answer(json{{"id", "srv-1"}}, json::object()));
}

TEST(ToolServer, LoggingNotificationsGoToTheServersLog)
{
    Fixture f;
    f.server->start();
    f.transport->serverSays({{"jsonrpc", "2.0"},
                             {"method", "notifications/message"},
                             {"params", {{"level", "warning"}, {"logger", "disk"}, {"data", "almost full"}}}});
    // No logger, and data is an object: the line is the level followed by the compact JSON of
    // data.
    f.transport->serverSays({{"jsonrpc", "2.0"},
                             {"method", "notifications/message"},
                             {"params", {{"level", "error"}, {"data", {{"code", 5}}}}}});
    const QStringList log = f.server->log();
    EXPECT_TRUE(log.contains(QStringLiteral("[warning] disk: almost full"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[error] {\"code\":5}")));
}

TEST(ToolServer, AnOversizedMessageFailsTheServer)
{
    Fixture f;
    f.server->start();
    // One byte over 16 * 1024 * 1024, emitted straight on the transport's signal instead of going
    // through serverSays.
    emit f.transport->messageReceived(QByteArray(16 * 1024 * 1024 + 1, 'x'));
    EXPECT_EQ(f.server->state(),
              ToolServerState::failed(QStringLiteral("The tool server sent a message larger than 16 MB.")));
}

// Builds an elicitation/create request; mode is left out when null, and such requests are still
// treated as forms.
json elicitation(int id, json schema, const char* mode = nullptr)
{
    json params = {{"message", "Who are you?"}, {"requestedSchema", std::move(schema)}};
    if (mode)
        params["mode"] = mode;
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "elicitation/create"}, {"params", params}};
}

// Two fields: name, a required string defaulting to "Ada", and age, an integer.
const json personSchema = {{"type", "object"},
                           {"properties",
                            {{"name", {{"type", "string"}, {"title", "Name"}, {"default", "Ada"}}},
                             {"age", {{"type", "integer"}, {"title", "Age"}}}}},
                           {"required", {"name"}}};

TEST(ToolServer, AFormIsPublishedAndAnsweredAcceptDeclineOrCancel)
{
    Fixture f;
    f.server->start();
    int changes = 0;
    QObject::connect(f.server.get(), &ToolServer::elicitationsChanged, [&changes] { ++changes; });
    // 41 names form mode explicitly; 42 and 43 omit the mode.
    f.transport->serverSays(elicitation(41, personSchema, "form"));
    f.transport->serverSays(elicitation(42, personSchema));
    f.transport->serverSays(elicitation(43, personSchema));
    ASSERT_EQ(f.server->elicitations().size(), 3);
    // One elicitationsChanged per new form.
    EXPECT_EQ(changes, 3);
    const ToolServer::Elicitation first = f.server->elicitations().first();
    EXPECT_EQ(first.message, QStringLiteral("Who are you?"));
    ASSERT_EQ(first.form.fields().size(), 2);

    // A value of the wrong type keeps the form open with a sentence.
    EXPECT_EQ(f.server->answerElicitation(first.key, ToolServer::ElicitationAction::accept, {{"age", "old"}}),
              QStringLiteral("\"Age\" must be a whole number."));
    // The rejected answer keeps all three forms open.
    EXPECT_EQ(f.server->elicitations().size(), 3);
    // An empty name takes its default.
    EXPECT_EQ(
        f.server->answerElicitation(first.key, ToolServer::ElicitationAction::accept, {{"name", ""}, {"age", "36"}}),
        QString());
    // With 41 answered, 42 and 43 are now first and second, in arrival order.
    const int second = f.server->elicitations().at(0).key;
    const int third = f.server->elicitations().at(1).key;
    EXPECT_EQ(f.server->answerElicitation(second, ToolServer::ElicitationAction::decline), QString());
    EXPECT_EQ(f.server->answerElicitation(third, ToolServer::ElicitationAction::cancel), QString());
    EXPECT_TRUE(f.server->elicitations().isEmpty());

    const auto& sent = f.transport->sent;
    ASSERT_GE(sent.size(), 3u);
    // The accepted content has name replaced by its default and age converted from "36" to the
    // integer 36.
    EXPECT_EQ(sent[sent.size() - 3],
              answer(json{{"id", 41}}, {{"action", "accept"}, {"content", {{"name", "Ada"}, {"age", 36}}}}));
    EXPECT_EQ(sent[sent.size() - 2], answer(json{{"id", 42}}, {{"action", "decline"}}));
    EXPECT_EQ(sent[sent.size() - 1], answer(json{{"id", 43}}, {{"action", "cancel"}}));
    // An answer to a form no longer open goes nowhere.
    EXPECT_FALSE(f.server->answerElicitation(first.key, ToolServer::ElicitationAction::decline).isEmpty());
}

TEST(ToolServer, AFormKeepsTheServersFieldOrderAndAcceptingItSendsEveryDefault)
{
    Fixture f;
    f.server->start();
    // Not in alphabetical order, a default of every kind a field can have.
    f.transport->serverSaysRaw(R"({"jsonrpc":"2.0","id":7,"method":"elicitation/create","params":{
        "message":"Settings","requestedSchema":{"type":"object","properties":{
        "zone":{"type":"string","default":"UTC"},
        "retries":{"type":"integer","default":3},
        "ratio":{"type":"number","default":0.25},
        "verbose":{"type":"boolean","default":true},
        "level":{"type":"string","enum":["low","high"],"default":"high"},
        "anything":{"type":"string"}}}}})");
    // The request was written as raw text because nlohmann::json's default object type sorts its
    // keys and would lose the order under test.
    ASSERT_EQ(f.server->elicitations().size(), 1);
    QStringList names;
    const auto elicitations = f.server->elicitations();
    for (const auto& field : elicitations.first().form.fields())
        names << field.name;
    EXPECT_EQ(names, (QStringList{"zone", "retries", "ratio", "verbose", "level", "anything"}));
    // Accepting with no values sends each default; "anything" has none and is left out of the
    // content.
    EXPECT_EQ(f.server->answerElicitation(f.server->elicitations().first().key, ToolServer::ElicitationAction::accept),
              QString());
    EXPECT_EQ(f.transport->sent.back(),
              answer(json{{"id", 7}},
                     {{"action", "accept"},
                      {"content",
                       {{"zone", "UTC"}, {"retries", 3}, {"ratio", 0.25}, {"verbose", true}, {"level", "high"}}}}));
}

TEST(ToolServer, FormsItCannotShowAreRefusedAndWithdrawnOnesGoAway)
{
    Fixture f;
    f.server->start();
    f.transport->serverSays(elicitation(1, personSchema, "url"));
    f.transport->serverSays(elicitation(2, {{"type", "object"}, {"properties", {{"address", {{"type", "object"}}}}}}));
    // initialize, initialized and tools/list, then one -32602 refusal for the url-mode request and
    // one for the object-valued field.
    ASSERT_EQ(f.transport->sent.size(), 5u);
    EXPECT_EQ(f.transport->sent[3]["error"]["code"], -32602);
    EXPECT_EQ(f.transport->sent[4]["error"]["code"], -32602);
    EXPECT_TRUE(f.server->elicitations().isEmpty());

    f.transport->serverSays(elicitation(3, personSchema));
    ASSERT_EQ(f.server->elicitations().size(), 1);
    // The server withdraws request 3 by naming it in requestId.
    f.transport->serverSays(
        {{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 3}}}});
    EXPECT_TRUE(f.server->elicitations().isEmpty());
    EXPECT_EQ(f.transport->sent.size(), 5u) << "a withdrawn request gets no answer";
}

TEST(ToolServer, StoppingFailsCallsInFlightAndTurnsItOff)
{
    Fixture f;
    f.server->start();
    const auto outcome = f.call(QStringLiteral("echo"));
    // Kept because restarting makes the factory overwrite f.transport.
    MemoryTransport* transport = f.transport;
    f.server->stop();
    EXPECT_TRUE(transport->closeAsked);
    ASSERT_TRUE(*outcome);
    EXPECT_EQ((**outcome).failure, QStringLiteral("The tool server was stopped."));
    EXPECT_EQ(f.server->state(), ToolServerState::off());
    // Start again: a fresh transport and handshake.
    f.server->start();
    // The factory ran again, so the fixture now points at a new transport.
    EXPECT_NE(f.transport, transport);
    EXPECT_EQ(f.server->state().kind, Kind::ready);
}

}  // namespace
}  // namespace quorvel
