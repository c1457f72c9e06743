/*
 * Drives JsonRpcSession through the Pipe fixture, which plays the server. Each outgoing write is
 * parsed back into JSON and kept, and server messages are fed to receive as dumped JSON. The tests
 * cover answers matched to requests by id in any order and inside batches, and the server's own
 * requests answered singly or as one batch. They also cover FakeClock time-outs extended by
 * progress up to a cap, cancellation and closing. Notification rate limiting, tolerance of bad
 * input, the fatal size limit and a reply that sends the next request are covered too.
 */
#include "tools/JsonRpcSession.h"

#include "support/FakeClock.h"
#include "tools/JsonRpcCodec.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Outcome = JsonRpcSession::Outcome;

// A session whose other end is the test: what it sends is kept, what the
// "server" says is fed in as wire bytes.
struct Pipe {
    // The session's timers run on this clock, so time moves only when a test calls advance.
    test::FakeClock clock;
    // Parsing each write means every outgoing write must be one complete JSON text; a batch shows
    // up as one array element.
    std::vector<json> sent;
    QStringList log;
    std::vector<std::pair<std::string, json>> notifications;
    // Declared after clock and sent, which the session and its send callback use, because members
    // are built in declaration order.
    JsonRpcSession session{clock,
                           [this](const QByteArray& bytes) { sent.push_back(json::parse(bytes.toStdString())); }};

    Pipe()
    {
        // Logged lines and delivered notifications are captured so tests can count what was
        // reported or dropped.
        session.onLog = [this](const QString& line) { log << line; };
        session.onNotification = [this](const std::string& method, const json& params) {
            notifications.emplace_back(method, params);
        };
    }

    // Dumps a JSON value and hands it to the session as the bytes of one server message.
    void serverSays(const json& message) { session.receive(QByteArray::fromStdString(message.dump())); }

    // Sends a request whose outcome lands in *outcome.
    qint64 ask(const std::string& method, std::optional<Outcome>* outcome, std::chrono::milliseconds timeout = 60s,
               std::function<void(const JsonRpcSession::Progress&)> progress = {})
    {
        // Only method, timeout, reply and progress are set. The test at 222 shows that the missing
        // params go out as an empty object.
        JsonRpcSession::Request r;
        r.method = method;
        r.timeout = timeout;
        // The reply fails the test if it runs twice, so every test also checks that each request
        // is answered at most once.
        r.reply = [outcome](const Outcome& o) {
            EXPECT_FALSE(outcome->has_value()) << "the reply ran twice";
            *outcome = o;
        };
        r.progress = std::move(progress);
        return session.request(std::move(r));
    }
};

// Builds a server result for id. The id keeps its JSON type, which matters because a string id
// does not match an integer one.
json result(const json& id, json value)
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(value)}};
}

// Three requests are answered out of order: c alone, then a and b together in one batch. Each
// reply still lands on its own request.
TEST(JsonRpcSession, AnswersReachTheirRequestsInAnyOrder)
{
    Pipe pipe;
    std::optional<Outcome> first, second, third;
    const qint64 a = pipe.ask("a", &first);
    const qint64 b = pipe.ask("b", &second);
    const qint64 c = pipe.ask("c", &third);
    ASSERT_EQ(pipe.sent.size(), 3u);
    // A request without params is sent with an empty params object and the numeric id the session
    // chose.
    EXPECT_EQ(pipe.sent[1], (json{{"jsonrpc", "2.0"}, {"id", b}, {"method", "b"}, {"params", json::object()}}));
    pipe.serverSays(result(c, "C"));
    // A batch, as a 2025-03-26 server may send.
    pipe.session.receive(QByteArray::fromStdString(
        json::array({result(a, "A"),
                     {{"jsonrpc", "2.0"}, {"id", b}, {"error", {{"code", -32000}, {"message", "No such thing."}}}}})
            .dump()));
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(first->ok());
    EXPECT_EQ(first->result, "A");
    EXPECT_EQ(third->result, "C");
    // An error answer becomes a failed outcome carrying the error code, with the error message as
    // its sentence.
    EXPECT_EQ(second->kind, Outcome::Kind::failed);
    EXPECT_EQ(second->errorCode, -32000);
    EXPECT_EQ(second->sentence, QStringLiteral("No such thing."));
    // Once every request is answered nothing stays pending, and nothing was logged on the way.
    EXPECT_EQ(pipe.session.pendingCount(), 0);
    EXPECT_TRUE(pipe.log.isEmpty()) << pipe.log.join('\n').toStdString();
}

// Answers to unknown ids are logged once each. Ids match by value and by type, so the string form
// of a real id is unknown too.
TEST(JsonRpcSession, AnswersToIdsNeverAskedAreLoggedAndDropped)
{
    Pipe pipe;
    std::optional<Outcome> outcome;
    const qint64 id = pipe.ask("a", &outcome);
    pipe.serverSays(result(id + 100, 1));
    pipe.serverSays(result(std::to_string(id), 1));
    EXPECT_FALSE(outcome);
    ASSERT_EQ(pipe.log.size(), 2);
    // The log line names the id it did not know.
    EXPECT_TRUE(pipe.log[0].contains(QStringLiteral("(id %1)").arg(id + 100))) << pipe.log[0].toStdString();
    // The real answer still arrives afterwards; a second one is unknown again.
    pipe.serverSays(result(id, 2));
    // The first real answer removes the request, so this second answer is unknown and adds the
    // third log line; the reply keeps the value 2.
    pipe.serverSays(result(id, 3));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, 2);
    EXPECT_EQ(pipe.log.size(), 3);
}

// Three server requests get three answers. The session answers ping itself with an empty result,
// the registered method is answered by its handler through respond, and the unregistered sampling
// method gets error -32601.
TEST(JsonRpcSession, AnswersTheServersRequests)
{
    Pipe pipe;
    pipe.session.handleRequests("elicitation/create", [&pipe](const json& id, const json& params) {
        pipe.session.respond(id, {{"seen", params["x"]}});
    });
    pipe.serverSays({{"jsonrpc", "2.0"}, {"id", "p1"}, {"method", "ping"}});
    pipe.serverSays({{"jsonrpc", "2.0"}, {"id", 9}, {"method", "elicitation/create"}, {"params", {{"x", 1}}}});
    pipe.serverSays({{"jsonrpc", "2.0"}, {"id", 10}, {"method", "sampling/createMessage"}});
    ASSERT_EQ(pipe.sent.size(), 3u);
    EXPECT_EQ(pipe.sent[0], result("p1", json::object()));
    EXPECT_EQ(pipe.sent[1], result(9, {{"seen", 1}}));
    EXPECT_EQ(pipe.sent[2]["id"], 10);
    EXPECT_EQ(pipe.sent[2]["error"]["code"], -32601);
}

// Answers to one incoming batch go out as one array holding only the answers ready at that point.
// The notification needs no answer, and the handled request waits until respond is called.
TEST(JsonRpcSession, ABatchOfRequestsIsAnsweredWithOneBatch)
{
    Pipe pipe;
    json later;
    pipe.session.handleRequests("elicitation/create", [&later](const json& id, const json&) { later = id; });
    pipe.session.receive(
        QByteArray::fromStdString(json::array({{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}},
                                               {{"jsonrpc", "2.0"}, {"method", "notifications/message"}},
                                               {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "elicitation/create"}},
                                               {{"jsonrpc", "2.0"}, {"id", 3}, {"method", "roots/list"}}})
                                      .dump()));
    // One write, an array of two: the ping result and the -32601 error for roots/list.
    ASSERT_EQ(pipe.sent.size(), 1u);
    ASSERT_TRUE(pipe.sent[0].is_array());
    ASSERT_EQ(pipe.sent[0].size(), 2u);
    EXPECT_EQ(pipe.sent[0][0], result(1, json::object()));
    EXPECT_EQ(pipe.sent[0][1]["id"], 3);
    EXPECT_EQ(pipe.sent[0][1]["error"]["code"], -32601);
    // The answer that waited for the user goes out on its own.
    pipe.session.respond(later, {{"action", "cancel"}});
    ASSERT_EQ(pipe.sent.size(), 2u);
    EXPECT_EQ(pipe.sent[1], result(2, {{"action", "cancel"}}));
    // A batch of answers and notifications needs no answer.
    std::optional<Outcome> outcome;
    const qint64 id = pipe.ask("a", &outcome);
    // A batch holding only an answer needs no reply, so the only new write is the request from
    // ask.
    pipe.session.receive(QByteArray::fromStdString(json::array({result(id, 1)}).dump()));
    EXPECT_TRUE(outcome);
    EXPECT_EQ(pipe.sent.size(), 3u);
}

// A one second time-out fires at exactly 1 s, and its sentence uses the singular unit.
TEST(JsonRpcSession, ATimeOutOfOneSecondIsSaidInTheSingular)
{
    Pipe pipe;
    std::optional<Outcome> outcome;
    pipe.ask("tools/call", &outcome, 1s);
    pipe.clock.advance(1s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->sentence, QStringLiteral("The tool server did not answer in 1 second."));
}

TEST(JsonRpcSession, ATimeOutFailsTheRequestAndTellsTheServer)
{
    Pipe pipe;
    std::optional<Outcome> outcome;
    const qint64 id = pipe.ask("tools/call", &outcome, 5s);
    // At 4999 ms of a 5 s time-out nothing fires; the next millisecond reaches the deadline.
    pipe.clock.advance(4999ms);
    EXPECT_FALSE(outcome);
    pipe.clock.advance(1ms);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Outcome::Kind::timedOut);
    EXPECT_EQ(outcome->sentence, QStringLiteral("The tool server did not answer in 5 seconds."));
    // The second write is notifications/cancelled naming the timed-out request's id as requestId.
    ASSERT_EQ(pipe.sent.size(), 2u);
    EXPECT_EQ(pipe.sent[1]["method"], "notifications/cancelled");
    EXPECT_EQ(pipe.sent[1]["params"]["requestId"], id);
    // The late answer is only logged.
    pipe.serverSays(result(id, 1));
    // The timed-out request is gone, so its late answer is only logged as unknown.
    EXPECT_EQ(pipe.log.size(), 1);
}

// A request with a progress callback carries its id as progressToken. Each progress notification
// for that token restarts the 60 s time-out, but the deadline never passes 600 s from the start.
TEST(JsonRpcSession, ProgressExtendsTheTimeOutUpToTenMinutes)
{
    Pipe pipe;
    std::optional<Outcome> outcome;
    std::vector<double> reported;
    const qint64 id = pipe.ask("tools/call", &outcome, 60s,
                               [&](const JsonRpcSession::Progress& p) { reported.push_back(p.progress); });
    EXPECT_EQ(pipe.sent[0]["params"]["_meta"]["progressToken"], id);
    auto progress = [&](int step) {
        pipe.serverSays({{"jsonrpc", "2.0"},
                         {"method", "notifications/progress"},
                         {"params", {{"progressToken", id}, {"progress", step}, {"total", 100}}}});
    };
    // Every 50 s a step: each one gives the call another 60 s.
    for (int step = 1; step <= 10; ++step) {
        // Steps at 50, 100, ... 500 s each move the deadline to 60 s after them, so the call is
        // still alive after the tenth step.
        pipe.clock.advance(50s);
        progress(step);
    }
    EXPECT_FALSE(outcome) << "progress at 500 s keeps the call alive";
    EXPECT_EQ(reported.size(), 10u);
    pipe.clock.advance(50s);
    // Step 11 at 550 s would move the deadline to 610 s, but the 600 s cap holds it at 600 s.
    progress(11);
    // 600 s after the start, whatever progress said.
    pipe.clock.advance(49999ms);
    EXPECT_FALSE(outcome);
    // 550 s plus 50 s reaches the cap exactly. The sentence reports the whole 600 s, not the 60 s
    // time-out.
    pipe.clock.advance(1ms);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Outcome::Kind::timedOut);
    EXPECT_EQ(outcome->sentence, QStringLiteral("The tool server did not answer in 600 seconds."));
}

// Progress carrying another token (id + 1) leaves this request's 10 s deadline alone, so the
// request times out at 10 s.
TEST(JsonRpcSession, ProgressForAnotherRequestDoesNotExtendThisOne)
{
    Pipe pipe;
    std::optional<Outcome> outcome;
    const qint64 id = pipe.ask("tools/call", &outcome, 10s, [](const JsonRpcSession::Progress&) {});
    pipe.clock.advance(9s);
    pipe.serverSays({{"jsonrpc", "2.0"},
                     {"method", "notifications/progress"},
                     {"params", {{"progressToken", id + 1}, {"progress", 1}}}});
    pipe.clock.advance(1s);
    EXPECT_TRUE(outcome);
}

// Both cancelled requests end with a cancelled outcome, but only tools/call sends
// notifications/cancelled; initialize sends none.
TEST(JsonRpcSession, CancellingTellsTheServerExceptForInitialize)
{
    Pipe pipe;
    std::optional<Outcome> init, call;
    const qint64 initId = pipe.ask("initialize", &init);
    const qint64 callId = pipe.ask("tools/call", &call);
    pipe.session.cancel(callId, QStringLiteral("The user cancelled the call."));
    pipe.session.cancel(initId, QStringLiteral("Stopping."));
    ASSERT_TRUE(init && call);
    EXPECT_EQ(call->kind, Outcome::Kind::cancelled);
    EXPECT_EQ(init->kind, Outcome::Kind::cancelled);
    // Three writes: the two requests and the one cancellation, which carries the reason given to
    // cancel.
    ASSERT_EQ(pipe.sent.size(), 3u);
    EXPECT_EQ(pipe.sent[2], (json{{"jsonrpc", "2.0"},
                                  {"method", "notifications/cancelled"},
                                  {"params", {{"requestId", callId}, {"reason", "The user cancelled the call."}}}}));
    // Cancelling again, or an unknown id, sends nothing more.
    pipe.session.cancel(callId, QString());
    EXPECT_EQ(pipe.sent.size(), 3u);
}

// closeAll ends every pending request once, each with a closed outcome and the given sentence.
TEST(JsonRpcSession, ClosingFailsEveryRequestInFlightOnce)
{
    Pipe pipe;
    std::optional<Outcome> a, b;
    pipe.ask("a", &a);
    pipe.ask("b", &b);
    pipe.session.closeAll(QStringLiteral("The tool server stopped (exit code 3)."));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->kind, Outcome::Kind::closed);
    EXPECT_EQ(b->sentence, QStringLiteral("The tool server stopped (exit code 3)."));
    // Their timers are gone with them.
    pipe.clock.advance(120s);
    EXPECT_EQ(pipe.sent.size(), 2u);
}

// At most 1000 notifications are delivered in one second. The rest of that second are dropped,
// with a single log line for all of them.
TEST(JsonRpcSession, PastAThousandNotificationsASecondTheRestOfThatSecondIsDropped)
{
    Pipe pipe;
    const json note = {{"jsonrpc", "2.0"}, {"method", "notifications/message"}, {"params", {{"data", "x"}}}};
    for (int i = 0; i < 1500; ++i)
        pipe.serverSays(note);
    EXPECT_EQ(pipe.notifications.size(), 1000u);
    EXPECT_EQ(pipe.log.size(), 1) << "one line for the whole second";
    // At 999 ms the same second is still running, so this notification is dropped too and adds no
    // log line.
    pipe.clock.advance(999ms);
    pipe.serverSays(note);
    EXPECT_EQ(pipe.notifications.size(), 1000u);
    // Answers are not notifications: they still arrive.
    std::optional<Outcome> outcome;
    const qint64 id = pipe.ask("a", &outcome);
    // Answers bypass the notification limit even while it is dropping.
    pipe.serverSays(result(id, 1));
    EXPECT_TRUE(outcome);
    pipe.clock.advance(1ms);
    // At 1000 ms a new second begins, and delivery resumes without another log line.
    pipe.serverSays(note);
    EXPECT_EQ(pipe.notifications.size(), 1001u);
    EXPECT_EQ(pipe.log.size(), 1);
}

// Non-JSON text and an answer with a fractional id each add one log line. Neither disturbs the
// pending request, which still gets its answer.
TEST(JsonRpcSession, BadMessagesAreLoggedAndTheSessionGoesOn)
{
    Pipe pipe;
    std::optional<Outcome> outcome;
    const qint64 id = pipe.ask("a", &outcome);
    pipe.session.receive("Listening on stdio");
    pipe.session.receive(R"({"jsonrpc":"2.0","id":1.5,"result":{}})");
    pipe.serverSays(result(id, 1));
    EXPECT_TRUE(outcome);
    EXPECT_EQ(pipe.log.size(), 2);
}

TEST(JsonRpcSession, AnOversizedMessageEndsTheConversation)
{
    Pipe pipe;
    QString fatal;
    pipe.session.onFatal = [&fatal](const QString& sentence) { fatal = sentence; };
    // maxMessageBytes + 1 spaces is refused by size alone. The session calls onFatal instead of
    // only logging it.
    pipe.session.receive(QByteArray(JsonRpcCodec::maxMessageBytes + 1, ' '));
    EXPECT_EQ(fatal, QStringLiteral("The tool server sent a message larger than 16 MB."));
}

// The reply callback sends a new request from inside receive. The second write shows it went out,
// and its answer is then matched.
TEST(JsonRpcSession, AReplyMaySendTheNextRequest)
{
    Pipe pipe;
    std::optional<Outcome> second;
    JsonRpcSession::Request first;
    first.method = "first";
    first.reply = [&](const Outcome&) { pipe.ask("second", &second); };
    const qint64 id = pipe.session.request(std::move(first));
    pipe.serverSays(result(id, 1));
    ASSERT_EQ(pipe.sent.size(), 2u);
    pipe.serverSays(result(pipe.sent[1]["id"], 2));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->result, 2);
}

}  // namespace
}  // namespace quorvel
