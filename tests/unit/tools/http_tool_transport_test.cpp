// A tool server at an HTTP address, through the whole client (ToolServer on
// HttpToolTransport) against a loopback server that plays the protocol's
// Streamable HTTP side: JSON and event-stream answers, the session id, a
// forgotten session, the GET stream, sign-in, failures, and a stream cut
// before its answer.
#include "../client/LoopbackServer.h"

#include "support/FakeClock.h"
#include "support/Wait.h"
#include "tools/HttpToolTransport.h"
#include "tools/JsonRpcCodec.h"
#include "tools/ToolServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::LoopbackServer;
using End = LoopbackServer::Reply::End;
using Kind = ToolServerState::Kind;

// Walks the head line by line on CRLF and matches the name case-insensitively only when a colon
// follows it directly. It strips leading spaces from the value and returns "" when the header is
// absent, so tests compare against "" to mean not sent. When end is the head's size, at moves past
// it and the loop stops.
std::string headerOf(const LoopbackServer::Request& r, const std::string& name)
{
    for (std::size_t at = 0; at < r.head.size();) {
        std::size_t end = r.head.find("\r\n", at);
        if (end == std::string::npos)
            end = r.head.size();
        const std::string line = r.head.substr(at, end - at);
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
            line[name.size()] == ':') {
            std::string value = line.substr(name.size() + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
        at = end + 2;
    }
    return {};
}

std::string methodOf(const LoopbackServer::Request& r)
{
    // The text before the first space of the request line, such as "POST".
    return r.requestLine.substr(0, r.requestLine.find(' '));
}

// The JSON-RPC method a POST carries, "" for answers and other methods.
std::string rpcMethod(const LoopbackServer::Request& r)
{
    // With exceptions off, an empty or invalid body parses to a discarded value that is not an
    // object, so GET requests and bodiless requests give "".
    const json body = json::parse(r.body, nullptr, false);
    return body.is_object() ? body.value("method", "") : "";
}

// Builds a complete HTTP/1.1 response with a fixed reason phrase. reply(202, "", "") gives
// "HTTP/1.1 202 X\r\nContent-Length: 0\r\n\r\n". Any extra headers must end in CRLF.
std::string reply(int status, const std::string& type, const std::string& body, const std::string& extra = {})
{
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + (type.empty() ? "" : "Content-Type: " + type + "\r\n") +
           extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string sseEvent(const json& message, const std::string& id = {})
{
    // dump writes compact JSON on one line, so a single data line holds the whole message, and the
    // blank line ends the event.
    return (id.empty() ? "" : "id: " + id + "\n") + "data: " + message.dump() + "\n\n";
}

json answer(const json& request, json result)
{
    // A JSON-RPC result carrying the request's own id, so the client can match it to its call.
    return {{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", std::move(result)}};
}

// A well-behaved server; each test changes what it needs through the hook,
// which answers a request itself or leaves it (nullopt) to the defaults.
struct McpServer {
    // handle holds this lock for a whole reply, so a hook that changes session is serialised with
    // the sessionId read in the same reply.
    std::mutex mutex;
    int session = 1;
    std::function<std::optional<LoopbackServer::Reply>(const LoopbackServer::Request&, const json&)> hook;
    // Declared last so that it is built after the mutex and hook its handler uses, and destroyed
    // before them.
    LoopbackServer loopback{[this](const LoopbackServer::Request& r) { return handle(r); }};

    std::string sessionId() { return "session-" + std::to_string(session); }

    // The hook is consulted first. Otherwise GET gets 405 (no server stream), DELETE gets 200, and
    // initialize assigns the session in a header. tools/list answers as an event stream,
    // tools/call answers as JSON, and anything else, such as notifications, gets an empty 202.
    LoopbackServer::Reply handle(const LoopbackServer::Request& r)
    {
        std::lock_guard lock(mutex);
        const json body = json::parse(r.body, nullptr, false);
        if (hook) {
            if (auto answer = hook(r, body))
                return *answer;
        }
        const std::string method = methodOf(r);
        if (method == "GET")
            return {reply(405, "", ""), End::keepOpen};
        if (method == "DELETE")
            return {reply(200, "", ""), End::keepOpen};
        const std::string rpc = body.is_object() ? body.value("method", "") : "";
        if (rpc == "initialize") {
            const json result = {{"protocolVersion", "2025-11-25"},
                                 {"capabilities", {{"tools", json::object()}}},
                                 {"serverInfo", {{"name", "loopback"}, {"version", "1"}}}};
            return {
                reply(200, "application/json", answer(body, result).dump(), "Mcp-Session-Id: " + sessionId() + "\r\n"),
                End::keepOpen};
        }
        if (rpc == "tools/list") {
            const json result = {{"tools", json::array({{{"name", "echo"}, {"inputSchema", {{"type", "object"}}}}})}};
            // A log line first: an event stream may carry more than the answer.
            const json log = {{"jsonrpc", "2.0"},
                              {"method", "notifications/message"},
                              {"params", {{"level", "info"}, {"data", "listing"}}}};
            return {reply(200, "text/event-stream", sseEvent(log) + sseEvent(answer(body, result))), End::keepOpen};
        }
        if (rpc == "tools/call") {
            const json result = {{"content", json::array({{{"type", "text"}, {"text", "echoed"}}})}};
            return {reply(200, "application/json", answer(body, result).dump()), End::keepOpen};
        }
        return {reply(202, "", ""), End::keepOpen};
    }

    std::vector<LoopbackServer::Request> requests(const std::string& method, const std::string& rpc = {})
    {
        std::vector<LoopbackServer::Request> found;
        for (const auto& r : loopback.requests())
            if (methodOf(r) == method && (rpc.empty() || rpcMethod(r) == rpc))
                found.push_back(r);
        return found;
    }
};

// Every delay the transport asks for, kept; the tasks run as the fake clock moves.
class RecordingClock final : public Clock {
public:
    test::FakeClock inner;
    std::vector<std::chrono::milliseconds> delays;

    QDateTime now() const override { return inner.now(); }
    qint64 monotonicMs() const override { return inner.monotonicMs(); }
    ScheduledTask schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) override
    {
        delays.push_back(delay);
        return inner.schedule(delay, context, std::move(task));
    }
};

// The factory runs whenever ToolServer wants a transport. ToolServer owns what it returns, and
// transport points at the latest one.
struct Fixture {
    RecordingClock clock;
    HttpToolTransport::Options options;
    HttpToolTransport* transport = nullptr;
    std::unique_ptr<ToolServer> server;

    explicit Fixture(const QString& url)
    {
        options.url = QUrl(url);
        options.headers = {{"X-Api-Key", "secret"}};
        ToolServerSettings settings;
        settings.name = QStringLiteral("http");
        server = std::make_unique<ToolServer>(
            settings,
            [this]() -> std::unique_ptr<ToolTransport> {
                // The options are read when the factory runs, not when the fixture is built.
                auto t = std::make_unique<HttpToolTransport>(options, clock);
                transport = t.get();
                return t;
            },
            clock);
    }
    explicit Fixture(McpServer& mcp) : Fixture(QStringLiteral("http://127.0.0.1:%1/mcp").arg(mcp.loopback.port())) {}

    // Starts the server and waits until it settles.
    ToolServerState start()
    {
        server->start();
        // Waits up to twenty seconds and returns whatever state it finds, so a hang shows up as a
        // starting state in the comparison.
        test::waitUntil([this] { return server->state().kind != Kind::starting; }, 20000);
        return server->state();
    }

    std::optional<ToolServer::CallOutcome> call()
    {
        // The shared slot keeps the callback's target alive if the outcome arrives after a
        // timed-out wait has returned.
        auto slot = std::make_shared<std::optional<ToolServer::CallOutcome>>();
        server->callTool(QStringLiteral("echo"), json::object(),
                         [slot](const ToolServer::CallOutcome& o) { *slot = o; });
        test::waitUntil([slot] { return slot->has_value(); }, 20000);
        return *slot;
    }
};

TEST(HttpToolTransport, AnswersComeAsJsonOrEventStreamsInTheSessionTheServerAssigned)
{
    McpServer mcp;
    ASSERT_TRUE(mcp.loopback.start());
    Fixture f(mcp);
    // ready(1) counts the one tool the default tools/list offers. The log line comes from the
    // notification sent ahead of that answer in the same stream.
    ASSERT_EQ(f.start(), ToolServerState::ready(1));
    EXPECT_TRUE(f.server->log().contains(QStringLiteral("[info] listing")));
    const auto outcome = f.call();
    ASSERT_TRUE(outcome && outcome->result) << (outcome ? outcome->failure.toStdString() : "");
    EXPECT_EQ(outcome->result->toJson()["content"][0]["text"], "echoed");

    const auto posts = mcp.requests("POST");
    // initialize, the initialized notification, tools/list and tools/call.
    ASSERT_GE(posts.size(), 4u);
    for (const auto& r : posts) {
        EXPECT_EQ(headerOf(r, "Accept"), "application/json, text/event-stream");
        EXPECT_EQ(headerOf(r, "Content-Type"), "application/json");
        EXPECT_EQ(headerOf(r, "X-Api-Key"), "secret");
        // The session and the revision are stated once they are agreed.
        const bool first = rpcMethod(r) == "initialize";
        EXPECT_EQ(headerOf(r, "Mcp-Session-Id"), first ? "" : "session-1") << r.body;
        EXPECT_EQ(headerOf(r, "MCP-Protocol-Version"), first ? "" : "2025-11-25") << r.body;
    }
    EXPECT_EQ(rpcMethod(posts[0]), "initialize");

    // The GET stream was asked for once; its 405 says there is none.
    const auto gets = mcp.requests("GET");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(headerOf(gets[0], "Accept"), "text/event-stream");
    EXPECT_EQ(headerOf(gets[0], "Mcp-Session-Id"), "session-1");
    // Ten minutes of fake time and a short event-loop pump show that the 405 is not retried on a
    // timer.
    f.clock.inner.advance(10min);
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(mcp.requests("GET").size(), 1u);

    // Stopping ends the session at the server.
    bool closed = false;
    QObject::connect(f.server.get(), &ToolServer::ended, [&closed] { closed = true; });
    f.server->stop();
    ASSERT_TRUE(test::waitUntil([&closed] { return closed; }, 10000));
    const auto deletes = mcp.requests("DELETE");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(headerOf(deletes[0], "Mcp-Session-Id"), "session-1");
}

TEST(HttpToolTransport, TheServersOwnStreamBringsItsMessages)
{
    McpServer mcp;
    std::atomic<int> gets{0};
    // Only the first GET gets the stream; the atomic counts GETs from the server's side. The
    // stream sends a list_changed message every 20 ms and is never closed.
    mcp.hook = [&gets](const LoopbackServer::Request& r, const json&) -> std::optional<LoopbackServer::Reply> {
        if (methodOf(r) != "GET" || ++gets > 1)
            return std::nullopt;
        // The change is told again and again, whenever the client reads it.
        const json changed = {{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}};
        LoopbackServer::Reply reply{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n", End::silence};
        reply.repeat = sseEvent(changed);
        reply.repeatMs = 20;
        return reply;
    };
    ASSERT_TRUE(mcp.loopback.start());
    Fixture f(mcp);
    ASSERT_EQ(f.start(), ToolServerState::ready(1));
    // A change on the GET stream makes the client list again (and the
    // changes told after it wait for the pause between listings).
    EXPECT_TRUE(test::waitUntil([&mcp] { return mcp.requests("POST", "tools/list").size() >= 2; }, 20000));
    // A second tools/list arrived without a second GET, so the stream stayed in use.
    EXPECT_EQ(gets, 1);
}

TEST(HttpToolTransport, AForgottenSessionIsStartedAgainAndTheRefusedMessageSentInIt)
{
    McpServer mcp;
    // A 404 to a call in session-1 stands for a server that no longer knows the session. Bumping
    // session makes the next initialize hand out session-2.
    mcp.hook = [&mcp](const LoopbackServer::Request& r, const json& body) -> std::optional<LoopbackServer::Reply> {
        // The server restarts before the first call and knows no session.
        if (rpcMethod(r) == "tools/call" && headerOf(r, "Mcp-Session-Id") == "session-1") {
            mcp.session = 2;
            return LoopbackServer::Reply{reply(404, "text/plain", "gone"), End::keepOpen};
        }
        Q_UNUSED(body);
        return std::nullopt;
    };
    ASSERT_TRUE(mcp.loopback.start());
    Fixture f(mcp);
    ASSERT_EQ(f.start(), ToolServerState::ready(1));
    const auto outcome = f.call();
    ASSERT_TRUE(outcome && outcome->result) << (outcome ? outcome->failure.toStdString() : "");

    std::vector<std::string> sequence;
    for (const auto& r : mcp.requests("POST"))
        sequence.push_back(rpcMethod(r) + " " + headerOf(r, "Mcp-Session-Id"));
    // The refused call is resent only after a fresh handshake that carries no session id, and the
    // client does not list the tools again.
    const std::vector<std::string> expected = {
        "initialize ", "notifications/initialized session-1", "tools/list session-1", "tools/call session-1",
        "initialize ", "notifications/initialized session-2", "tools/call session-2",
    };
    EXPECT_EQ(sequence, expected);
    // The new session's handshake is the transport's own business.
    EXPECT_EQ(f.server->state(), ToolServerState::ready(1));
    for (const QString& line : f.server->log())
        EXPECT_FALSE(line.contains(QStringLiteral("never asked"), Qt::CaseInsensitive)) << line.toStdString();
}

struct FailureCase {
    const char* name;
    // Status 0 stops the loopback after its port is known, so the connection is refused.
    int status;  // what initialize gets; 0: nothing listens
    Kind kind;
    const char* sentence;
};

class HttpFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HttpFailures, EndInASentenceNeverAHang)
{
    const FailureCase& c = GetParam();
    McpServer mcp;
    // Every request, initialize included, gets this status with an HTML body.
    mcp.hook = [&c](const LoopbackServer::Request&, const json&) -> std::optional<LoopbackServer::Reply> {
        return LoopbackServer::Reply{reply(c.status, "text/html", "<html>no</html>"), End::keepOpen};
    };
    ASSERT_TRUE(mcp.loopback.start());
    QString url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(mcp.loopback.port());
    if (c.status == 0)
        mcp.loopback.stop();
    Fixture f(url);
    const ToolServerState state = f.start();
    EXPECT_EQ(state.kind, c.kind);
    // Only part of the sentence is checked, since a refused connection may add detail.
    EXPECT_TRUE(state.sentence.contains(QString::fromUtf8(c.sentence))) << state.sentence.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HttpFailures,
    ::testing::Values(FailureCase{"SignIn", 401, Kind::needsSignIn, "This server needs you to sign in."},
                      FailureCase{"ServerError", 500, Kind::failed, "The tool server answered with HTTP status 500."},
                      FailureCase{"NotFound", 404, Kind::failed, "The tool server answered with HTTP status 404."},
                      FailureCase{"NobodyListens", 0, Kind::failed, "could not be reached"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpToolTransport, AnAddressThatIsNotHttpIsRefusedAtOnce)
{
    // The scheme is checked before any connection is tried.
    Fixture f(QStringLiteral("ftp://example.org/mcp"));
    EXPECT_EQ(f.start(), ToolServerState::failed(QStringLiteral(
                             "The tool server's address ftp://example.org/mcp is not an http or https address.")));
}

TEST(HttpToolTransport, ACutStreamIsPickedUpAfterItsLastEventOnceTheRetryHasPassed)
{
    McpServer mcp;
    // The first stream gives an event id to resume from and a 250 ms retry, then closes without an
    // answer. A GET that carries Last-Event-ID gets the answer to id 3, on a new event id.
    mcp.hook = [](const LoopbackServer::Request& r, const json& body) -> std::optional<LoopbackServer::Reply> {
        if (rpcMethod(r) == "tools/call") {
            // A place to resume from and the pause wanted, then the stream ends.
            return LoopbackServer::Reply{reply(200, "text/event-stream", "id: call-1\nretry: 250\ndata:\n\n"),
                                         End::close};
        }
        if (methodOf(r) == "GET" && !headerOf(r, "Last-Event-ID").empty()) {
            const json result = {{"content", json::array({{{"type", "text"}, {"text", "resumed"}}})}};
            const json call = {{"id", 3}};
            return LoopbackServer::Reply{reply(200, "text/event-stream", sseEvent(answer(call, result), "call-2")),
                                         End::close};
        }
        Q_UNUSED(body);
        return std::nullopt;
    };
    ASSERT_TRUE(mcp.loopback.start());
    Fixture f(mcp);
    ASSERT_EQ(f.start(), ToolServerState::ready(1));
    auto slot = std::make_shared<std::optional<ToolServer::CallOutcome>>();
    const qint64 id = f.server->callTool(QStringLiteral("echo"), json::object(),
                                         [slot](const ToolServer::CallOutcome& o) { *slot = o; });
    // The hook's resumed answer is built for id 3, so the call must be given that id.
    ASSERT_EQ(id, 3);
    // Waits until the transport has asked the clock for the server's 250 ms pause, so the advances
    // below are measured from it.
    ASSERT_TRUE(test::waitUntil(
        [&f] { return std::find(f.clock.delays.begin(), f.clock.delays.end(), 250ms) != f.clock.delays.end(); },
        20000));
    const auto resumptions = [&mcp] {
        std::vector<std::string> ids;
        for (const auto& r : mcp.requests("GET"))
            if (!headerOf(r, "Last-Event-ID").empty())
                ids.push_back(headerOf(r, "Last-Event-ID"));
        return ids;
    };
    // One millisecond short of the retry, no resumption may happen. The last millisecond triggers
    // exactly one resumption, from "call-1".
    f.clock.inner.advance(249ms);
    test::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(resumptions().empty());
    f.clock.inner.advance(1ms);
    ASSERT_TRUE(test::waitUntil([slot] { return slot->has_value(); }, 20000));
    EXPECT_EQ(resumptions(), std::vector<std::string>{"call-1"});
    ASSERT_TRUE((*slot)->result) << (*slot)->failure.toStdString();
    EXPECT_EQ((*slot)->result->toJson()["content"][0]["text"], "resumed");
}

TEST(HttpToolTransport, AStreamHeldOpenAfterItsAnswerIsLetGo)
{
    McpServer mcp;
    // The answer comes on a stream the server never ends.
    mcp.hook = [](const LoopbackServer::Request& r, const json& body) -> std::optional<LoopbackServer::Reply> {
        if (rpcMethod(r) != "tools/call")
            return std::nullopt;
        const json result = {{"content", json::array({{{"type", "text"}, {"text", "kept open"}}})}};
        // The body runs until the connection ends, and the server never ends it.
        return LoopbackServer::Reply{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n" +
                                         sseEvent(answer(body, result)),
                                     End::silence};
    };
    ASSERT_TRUE(mcp.loopback.start());
    Fixture f(mcp);
    ASSERT_EQ(f.start(), ToolServerState::ready(1));
    const auto outcome = f.call();
    ASSERT_TRUE(outcome && outcome->result) << (outcome ? outcome->failure.toStdString() : "");
    // abandoned counts connections the client gave up, so one means the client closed this stream
    // once its answer had arrived.
    EXPECT_TRUE(test::waitUntil([&mcp] { return mcp.loopback.abandoned() == 1; }, 20000));
}

TEST(HttpToolTransport, AStreamCutWithNowhereToResumeFailsItsCall)
{
    McpServer mcp;
    mcp.hook = [](const LoopbackServer::Request& r, const json&) -> std::optional<LoopbackServer::Reply> {
        if (rpcMethod(r) == "tools/call")
            return LoopbackServer::Reply{reply(200, "text/event-stream", ": working\n\n"), End::close};
        return std::nullopt;
    };
    ASSERT_TRUE(mcp.loopback.start());
    Fixture f(mcp);
    ASSERT_EQ(f.start(), ToolServerState::ready(1));
    const auto outcome = f.call();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->result);
    EXPECT_TRUE(outcome->failure.contains(QStringLiteral("The tool server's stream ended before its answer.")))
        << outcome->failure.toStdString();
    // A failed call does not change the server's state.
    EXPECT_EQ(f.server->state(), ToolServerState::ready(1));
}

TEST(HttpToolTransport, AMessageOverTheLimitClosesTheServer)
{
    // The padding alone is maxMessageBytes long, so the envelope puts the message over the limit.
    const std::string huge = "{\"jsonrpc\":\"2.0\",\"method\":\"x\",\"params\":{\"pad\":\"" +
                             std::string(std::size_t(JsonRpcCodec::maxMessageBytes), 'a') + "\"}}";
    // The limit must hold both for event-stream data and for a plain JSON body, each against a
    // fresh server.
    for (const bool events : {true, false}) {
        McpServer mcp;
        mcp.hook = [&huge, events](const LoopbackServer::Request& r,
                                   const json&) -> std::optional<LoopbackServer::Reply> {
            if (rpcMethod(r) != "tools/list")
                return std::nullopt;
            return LoopbackServer::Reply{events ? reply(200, "text/event-stream", "data: " + huge + "\n\n")
                                                : reply(200, "application/json", huge),
                                         End::keepOpen};
        };
        ASSERT_TRUE(mcp.loopback.start());
        Fixture f(mcp);
        EXPECT_EQ(f.start(), ToolServerState::failed(JsonRpcCodec::tooLargeSentence())) << events;
    }
}

}  // namespace
}  // namespace quorvel
