// Chat Completions over loopback: the client against the demo service
// serving that protocol alone, its faults, and the automatic choice of
// protocol (with a service that has no Responses API, one that refuses its
// method, and one that has it but not the model).
#include "client/ChatCompletionsStreamInterpreter.h"
#include "client/OpenAI.h"
#include "demo/DemoService.h"
#include "support/QtPrinters.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <mutex>
#include <thread>

using namespace quorvel;
using Q = CreateModelResponseQuery;

namespace {

// Gathers everything a stream hands out, so a test can check it after the stream has finished: the
// events in arrival order, each protocol the stream reported, whether it finished, and the error
// it finished with.
struct Collected {
    std::vector<ResponseStreamEvent> events;
    std::vector<ServiceProtocol> resolved;
    bool finished = false;
    std::optional<ClientError> error;

    // Concatenates the deltas of the text events in arrival order and skips every other event, so
    // the text is exactly the answer shown so far.
    QString text() const
    {
        QString t;
        for (const auto& e : events)
            if (const auto* d = e.as<OutputTextDeltaEvent>())
                t += d->delta;
        return t;
    }
    // Joins whatever reasoning text each event carries; events without any add an empty string
    // rather than ending the loop.
    QString reasoning() const
    {
        QString t;
        for (const auto& e : events)
            t += e.reasoningDeltaText().value_or(QString());
        return t;
    }
    // Returns the first error event, or nullptr when there is none; the pointer points into
    // events, so it is only valid while that vector is left unchanged.
    const ErrorEvent* errorEvent() const
    {
        for (const auto& e : events)
            if (const auto* error = e.as<ErrorEvent>())
                return error;
        return nullptr;
    }
};

// Builds a streaming request with one user message; the tests check that the instructions arrive
// as the system message and the text as the user message.
Q query(const QString& text)
{
    Q q;
    q.model = "gpt-4.1";
    q.instructions = "You are a helpful AI assistant.";
    q.stream = true;
    q.input = QList<Q::InputItem>{Q::EasyInputMessage{Q::EasyInputMessage::Role::user, text, "message"}};
    return q;
}

// Points a client at the loopback service with the given protocol; a nullopt key means no token at
// all, and the stall test passes a timeout of 0.5 so that it runs out quickly.
Configuration configuration(int port, ServiceProtocol protocol, std::optional<QString> key = QString("demo-key"),
                            double timeout = 60.0)
{
    Configuration c;
    c.token = std::move(key);
    c.scheme = "http";
    c.host = "127.0.0.1";
    c.port = port;
    c.timeoutInterval = timeout;
    c.protocol = protocol;
    return c;
}

// Connects to all three signals before waiting, so no event is missed, then waits with a bound of
// 30000 until finished fires; the lambdas capture out by reference and the stream is local, so
// neither outlives this call.
Collected run(const OpenAI& client, const QString& text)
{
    auto stream = client.streamAnswer(query(text));
    Collected out;
    QObject::connect(stream.get(), &ResponseStream::protocolResolved,
                     [&out](ServiceProtocol p) { out.resolved.push_back(p); });
    QObject::connect(stream.get(), &ResponseStream::eventReceived, [&out](const ResponseStreamEvent& e) {
        // An event delivered after finished would break the rule that finished ends the stream.
        EXPECT_FALSE(out.finished);
        out.events.push_back(e);
    });
    QObject::connect(stream.get(), &ResponseStream::finished, [&out](const std::optional<ClientError>& error) {
        out.finished = true;
        out.error = error;
    });
    EXPECT_TRUE(test::waitUntil([&] { return out.finished; }, 30000)) << text.toStdString();
    return out;
}

// Lists the requests as "METHOD path" in the order the service recorded them, so a test can
// compare the whole sequence, fallback probes included.
std::vector<std::string> paths(const demo::DemoService& service)
{
    std::vector<std::string> out;
    for (const auto& r : service.requests())
        out.push_back(r.method + " " + r.path);
    return out;
}

// Returns the value of the first header whose name matches exactly (letter case included), or
// nullopt when there is none.
std::optional<std::string> header(const demo::DemoService::RecordedRequest& request, const std::string& name)
{
    for (const auto& [n, value] : request.headers)
        if (n == name)
            return value;
    return std::nullopt;
}

// An httplib server on its own thread for the length of a test, stopped
// however the test ends.
class RunningServer {
public:
    // Takes a free port, serves on a thread of its own and spins until the server runs, so that a
    // client started right after construction finds it listening; the server must outlive this
    // object.
    explicit RunningServer(httplib::Server& server) : m_server(server)
    {
        m_port = server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    // stop must come before join, because listen_after_bind only returns once the server is
    // stopped, and the join would otherwise never end.
    ~RunningServer()
    {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    httplib::Server& m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Runs each test against a demo service that answers only the Chat Completions protocol and is
// started again for every test.
class ChatCompletionsStreaming : public ::testing::Test {
protected:
    ChatCompletionsStreaming() : service(options()) {}
    void SetUp() override { ASSERT_TRUE(service.start()); }

    static demo::DemoService::Options options()
    {
        demo::DemoService::Options o;
        o.protocol = demo::DemoService::Protocol::chatCompletions;
        return o;
    }

    // Builds a new client for every call, so no state is carried from one run to the next; the
    // qualified ::run reaches the free function that this member hides.
    Collected run(const QString& text, const QString& key = "demo-key", double timeout = 60.0)
    {
        OpenAI client(configuration(service.port(), ServiceProtocol::chatCompletions, key, timeout));
        return ::run(client, text);
    }

    demo::DemoService service;
};

}  // namespace

TEST_F(ChatCompletionsStreaming, AnswersArriveAsResponsesEvents)
{
    // An explicit protocol sends one request straight to the Chat Completions path, with no probe
    // of the Responses API, and still reports the answer as Responses events ending in a completed
    // event.
    const Collected plain = run("Hello there");
    EXPECT_FALSE(plain.error);
    EXPECT_TRUE(plain.text().startsWith("Hello! This is the **Quorvel demo service**"));
    EXPECT_GT(plain.events.size(), 20u);
    EXPECT_EQ(plain.events.back().eventCase, ResponseStreamEvent::Case::completed);
    EXPECT_TRUE(plain.resolved.empty()) << "only an automatic client reports its protocol";

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    EXPECT_EQ(header(requests[0], "Authorization"), "Bearer demo-key");
    // The body shows how the query is translated: the instructions become the leading system
    // message, the input becomes a user message, and usage is requested in the stream.
    const auto body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body["messages"][0],
              (nlohmann::json{{"role", "system"}, {"content", "You are a helpful AI assistant."}}));
    EXPECT_EQ(body["messages"][1], (nlohmann::json{{"role", "user"}, {"content", "Hello there"}}));
    EXPECT_EQ(body["stream_options"]["include_usage"], true);

    // The text marker makes the demo send reasoning as well, which must reach the reasoning deltas
    // with its paragraph breaks kept, and still be followed by answer text.
    const Collected reasoning = run("Why? #reasoning");
    EXPECT_FALSE(reasoning.error);
    EXPECT_TRUE(reasoning.reasoning().startsWith("**Understanding the question**"));
    EXPECT_TRUE(reasoning.reasoning().contains("\n\n**Planning the reply**"));
    EXPECT_FALSE(reasoning.text().isEmpty());
}

TEST_F(ChatCompletionsStreaming, FaultsEndTheStreamAsTheirResponsesCounterpartsDo)
{
    // An empty kind means the stream must finish without a ClientError, a status of 0 means the
    // status is not checked, and a null errorEvent means no error event may arrive.
    struct Case {
        const char* text;
        const char* key;
        std::optional<ClientError::Kind> kind;  // the stream's error
        int status = 0;
        const char* errorEvent = nullptr;  // or the message of an error event
    };
    // The text of each case tells the demo which fault to produce; a wrong key gives 401 and the
    // rest use the right key.
    const Case cases[] = {
        {"Hello", "bad-key", ClientError::Kind::status, 401},
        {"Hello #fail 429", "demo-key", ClientError::Kind::status, 429},
        {"Hello #fail 503", "demo-key", ClientError::Kind::status, 503},
        {"Hello #fail 404", "demo-key", ClientError::Kind::status, 404},
        {"Hello #fail error-body", "demo-key", ClientError::Kind::errorResponse},
        {"Hello #fail bad-event", "demo-key", ClientError::Kind::decoding},
        {"Hello #fail bad-utf8", "demo-key", ClientError::Kind::decoding},
        {"Hello #fail deep-event", "demo-key", ClientError::Kind::decoding},
        {"Hello #fail drop", "demo-key", ClientError::Kind::url},
        {"Hello #fail drop-after 2", "demo-key", ClientError::Kind::url},
        {"Hello #fail error-event", "demo-key", {}, 0, "The model stopped answering because of an internal error."},
        {"Hello #fail length", "demo-key", {}, 0, "The answer was cut off at the model's length limit."},
        {"Hello #fail content-filter", "demo-key", {}, 0, "The answer was stopped by the service's content filter."},
        {"Hello #fail unknown-event", "demo-key", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Collected out = run(c.text, c.key);
        // Comparing the optionals fails both when an error is missing and when an unexpected one
        // arrives, and the message printed with the failure is the error's description.
        EXPECT_EQ(out.error ? std::optional(out.error->kind()) : std::nullopt, c.kind)
            << (out.error ? out.error->description().toStdString() : "");
        // The status is checked only where the case names one; a missing error has already failed
        // above.
        if (c.status && out.error) {
            EXPECT_EQ(out.error->statusCode(), c.status);
        }
        // Length and content-filter stops end without a ClientError but with an error event, while
        // an unknown event ends with neither and is passed over.
        const ErrorEvent* event = out.errorEvent();
        EXPECT_EQ(event ? std::optional(event->message) : std::nullopt,
                  c.errorEvent ? std::optional(QString(c.errorEvent)) : std::nullopt);
    }

    // A dropped connection keeps the deltas that came before the drop, two of them here, which
    // make "Hello! This".
    const Collected cut = run("Hello #fail drop-after 2");
    EXPECT_EQ(cut.text(), "Hello! This");
    const Collected length = run("Hello #fail length");
    EXPECT_GT(length.text().size(), 100) << "the text so far is kept";
}

TEST_F(ChatCompletionsStreaming, StallTimesOutAndHugeChunksAreRead)
{
    // The service stalls after three deltas, and the timeout of 0.5 turns the silence into a
    // timed-out URL error while the text that came before it is kept.
    const Collected stalled = run("Hello #fail stall-after 3", "demo-key", 0.5);
    ASSERT_TRUE(stalled.error && stalled.error->urlError());
    EXPECT_EQ(stalled.error->urlError()->category(), URLError::Category::timedOut);
    EXPECT_EQ(stalled.text(), "Hello! This is");

    // An event of over 20 MiB must be read whole, without an error.
    const Collected huge = run("Hello #fail huge-event");
    EXPECT_FALSE(huge.error);
    EXPECT_GT(huge.text().size(), 20 * 1024 * 1024);
}

TEST_F(ChatCompletionsStreaming, NoKeyNoAuthorizationHeader)
{
    // With no key the client sends no Authorization header at all, and the demo answers the single
    // request with 401.
    OpenAI client(configuration(service.port(), ServiceProtocol::chatCompletions, std::nullopt));
    const Collected out = ::run(client, "Hello");
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->statusCode(), 401);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(header(requests[0], "Authorization"));
}

TEST_F(ChatCompletionsStreaming, AutomaticClientFallsBackAndRemembers)
{
    // The service answers 404 with an error code of its own ("unknown_url")
    // to the Responses API it lacks.
    OpenAI client(configuration(service.port(), ServiceProtocol::automatic));
    // The callback on the client and the signal on the stream both report the choice, and each
    // must report it exactly once.
    std::vector<ServiceProtocol> reported;
    client.onProtocolResolved = [&reported](ServiceProtocol p) { reported.push_back(p); };
    EXPECT_EQ(client.protocol(), ServiceProtocol::automatic);

    // The first run probes the Responses path, gets the 404, retries the same question over Chat
    // Completions, and from then on the client keeps that protocol.
    const Collected first = ::run(client, "Hello #reasoning");
    EXPECT_FALSE(first.error);
    EXPECT_TRUE(first.text().startsWith("Hello! This is"));
    EXPECT_FALSE(first.reasoning().isEmpty());
    EXPECT_EQ(first.resolved, std::vector{ServiceProtocol::chatCompletions});
    EXPECT_EQ(reported, std::vector{ServiceProtocol::chatCompletions});
    EXPECT_EQ(client.protocol(), ServiceProtocol::chatCompletions);

    // The second run goes straight to Chat Completions and reports nothing, which makes three
    // requests in all.
    const Collected second = ::run(client, "Hello again");
    EXPECT_FALSE(second.error);
    EXPECT_TRUE(second.resolved.empty());
    EXPECT_EQ(paths(service), (std::vector<std::string>{"POST /v1/responses", "POST /v1/chat/completions",
                                                        "POST /v1/chat/completions"}));
}

TEST(AutomaticProtocol, ServiceWithBothKeepsResponsesAndAMissingModelStaysAnError)
{
    // Default options give a service that offers both protocols.
    demo::DemoService service;
    ASSERT_TRUE(service.start());
    OpenAI client(configuration(service.port(), ServiceProtocol::automatic));

    // This 404 is the model's and not the missing path's, so it stays an error: no retry, no
    // protocol chosen, and one request only.
    const Collected missing = run(client, "Hello #fail 404");
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->statusCode(), 404);
    EXPECT_TRUE(missing.resolved.empty());
    EXPECT_EQ(client.protocol(), ServiceProtocol::automatic);
    EXPECT_EQ(paths(service), std::vector<std::string>{"POST /v1/responses"});

    // A successful Responses answer fixes the client on that protocol.
    const Collected found = run(client, "Hello");
    EXPECT_FALSE(found.error);
    EXPECT_EQ(found.resolved, std::vector{ServiceProtocol::responses});
    EXPECT_EQ(client.protocol(), ServiceProtocol::responses);
}

TEST(AutomaticProtocol, MethodNotAllowedFallsBackAndOtherRefusalsStayErrors)
{
    // A service that knows the path but refuses the method, as some servers
    // answer for an endpoint they route but do not implement.
    httplib::Server server;
    // Both values are atomic because the handlers run on the server's thread while the test thread
    // reads and changes them.
    std::atomic<int> chatRequests{0};
    std::atomic<int> status{405};
    // The handler answers with whatever status the test has set at the moment of the request, 405
    // first and then 400.
    server.Post("/v1/responses", [&](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(R"({"error":{"message":"Method Not Allowed","type":"invalid_request_error","code":null}})",
                        "application/json");
    });
    server.Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& res) {
        ++chatRequests;
        res.set_content("data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"},\"finish_reason\":\"stop\"}]}\n\n"
                        "data: [DONE]\n\n",
                        "text/event-stream");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    // 405 counts as a missing method, so the client falls back and reaches the Chat Completions
    // handler once.
    OpenAI allowed(configuration(port, ServiceProtocol::automatic));
    const Collected diverted = run(allowed, "Hello");
    EXPECT_FALSE(diverted.error);
    EXPECT_EQ(diverted.text(), "Hi");
    EXPECT_EQ(diverted.resolved, std::vector{ServiceProtocol::chatCompletions});

    // A second, unresolved client is needed, because the first one has already settled on Chat
    // Completions and would not probe again.
    status = 400;
    OpenAI refused(configuration(port, ServiceProtocol::automatic));
    const Collected rejected = run(refused, "Hello");
    ASSERT_TRUE(rejected.error);
    // 400 stays an error with no fallback, so the count of Chat Completions requests is still 1.
    EXPECT_EQ(rejected.error->statusCode(), 400);
    EXPECT_EQ(chatRequests, 1);

    server.stop();
    thread.join();
}

TEST(NotAModelService, ABodyWithoutEventsIsAnErrorInEveryProtocolAndTeachesNothing)
{
    // A server that answers every request with a successful status and the
    // same body: a web server, a front end, a proxy's sign-in page.
    httplib::Server server;
    // body and type are written by the test thread and read by the handler on the server thread,
    // so both take the lock.
    std::mutex mutex;
    std::string body;
    std::string type;
    // The pattern matches every path, so both protocols' endpoints get the same answer.
    server.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex);
        res.set_content(body, type);
    });
    const RunningServer running(server);
    const int port = running.port();

    struct Case {
        const char* name;
        std::string body;
        std::string type;
    };
    // None of these bodies has a data line, from a page that is no stream at all to a stream that
    // carries only comments or fields without data.
    const Case cases[] = {
        {"an HTML page", "<!DOCTYPE html>\n<html><body><h1>It works!</h1></body></html>\n", "text/html"},
        {"plain text", "Service Unavailable\n", "text/plain"},
        {"an empty body", "", "text/event-stream"},
        {"only comments", ": ping\n\n: ping\n\n", "text/event-stream"},
        {"events without data", "event: ping\n\nretry: 1000\n\n", "text/event-stream"},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(mutex);
            body = c.body;
            type = c.type;
        }
        // Each body is tried under every protocol, automatic included, with a fresh client each
        // time.
        for (const auto protocol :
             {ServiceProtocol::responses, ServiceProtocol::chatCompletions, ServiceProtocol::automatic}) {
            SCOPED_TRACE(std::string(c.name) + " over " + serviceProtocolName(protocol).toStdString());
            OpenAI client(configuration(port, protocol));
            std::vector<ServiceProtocol> reported;
            client.onProtocolResolved = [&reported](ServiceProtocol p) { reported.push_back(p); };
            const Collected out = run(client, "Hello");
            ASSERT_TRUE(out.error);
            // The error keeps the response it came from, so its host and its status of 200 can be
            // checked.
            ASSERT_EQ(out.error->kind(), ClientError::Kind::notEventStream) << out.error->description().toStdString();
            EXPECT_EQ(out.error->as<NotAnEventStream>()->response.url.host(), "127.0.0.1");
            EXPECT_EQ(out.error->as<NotAnEventStream>()->response.statusCode, 200);
            EXPECT_TRUE(out.events.empty());
            EXPECT_TRUE(out.resolved.empty());
            EXPECT_TRUE(reported.empty());
            // Since no protocol produced events, an automatic client chooses none and stays
            // automatic.
            EXPECT_EQ(client.protocol(), protocol) << "an automatic client learns nothing";
        }
    }
}

TEST(NotAModelService, AnAutomaticClientAsksChatCompletionsWhereTheResponsesApiAnswersWithAPage)
{
    // A server that has Chat Completions and answers any other address with
    // its front end's page.
    httplib::Server server;
    // Registered before the catch-all pattern, which would also match this path.
    server.Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"},\"finish_reason\":\"stop\"}]}\n\n"
                        "data: [DONE]\n\n",
                        "text/event-stream");
    });
    server.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Welcome</body></html>", "text/html");
    });
    const RunningServer running(server);

    // The page on the Responses path is not taken as an answer: the client retries over Chat
    // Completions and settles on it.
    OpenAI client(configuration(running.port(), ServiceProtocol::automatic));
    const Collected out = run(client, "Hello");
    EXPECT_FALSE(out.error) << out.error->description().toStdString();
    EXPECT_EQ(out.text(), "Hi");
    EXPECT_EQ(out.resolved, std::vector{ServiceProtocol::chatCompletions});
    EXPECT_EQ(client.protocol(), ServiceProtocol::chatCompletions);
}
