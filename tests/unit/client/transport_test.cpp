// The transport under the client: what its requests look like on the wire,
// connections kept for the next request, proxies from the environment, and
// what the client makes of servers that misbehave on purpose.
#include "LoopbackServer.h"

#include "client/NetworkTask.h"
#include "client/OpenAI.h"
#include "demo/DemoService.h"
#include "support/Fixtures.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace quorvel;
using Q = CreateModelResponseQuery;
using test::LoopbackServer;
using End = LoopbackServer::Reply::End;

namespace {

// Builds a plain-HTTP configuration for a loopback port with the test key; the timeout defaults to
// 60 and is lowered only where a server is meant to stay silent.
Configuration local(int port, double timeout = 60.0)
{
    Configuration c;
    c.token = "sk-test";
    c.scheme = "http";
    c.host = "127.0.0.1";
    c.port = port;
    c.timeoutInterval = timeout;
    return c;
}

// Every query is a streamed request for one model with a single user message, so every server
// below sees the same kind of POST.
Q query(const QString& text)
{
    Q q;
    q.model = "gpt-4.1";
    q.stream = true;
    q.input = QList<Q::InputItem>{Q::EasyInputMessage{Q::EasyInputMessage::Role::user, text, "message"}};
    return q;
}

// Counts delivered events and records the single finished signal; error stays empty when the
// stream ends cleanly.
struct Collected {
    int events = 0;
    bool finished = false;
    std::optional<ClientError> error;
};

void collect(ResponseStream* stream, Collected& out)
{
    // Both lambdas capture out by reference, so out must outlive the stream's signals; every
    // caller keeps both in one scope and waits before leaving it.
    QObject::connect(stream, &ResponseStream::eventReceived, [&out](const ResponseStreamEvent&) { ++out.events; });
    QObject::connect(stream, &ResponseStream::finished, [&out](const std::optional<ClientError>& error) {
        out.finished = true;
        out.error = error;
    });
}

Collected answer(const OpenAI& client)
{
    auto stream = client.streamAnswer(query("Hello"));
    Collected out;
    collect(stream.get(), out);
    // A wait that runs out is recorded as a failed expectation rather than an abort, so the partly
    // filled Collected is still returned.
    EXPECT_TRUE(test::waitUntil([&] { return out.finished; }, 20000));
    return out;
}

// The demo service's recorded plain answer, event by event.
std::vector<std::string> recordedEvents()
{
    // Each "event: " line starts a new entry and the following "data: " line is appended with the
    // blank line that ends an SSE event, so every entry is one complete event; the fixture's own
    // blank lines are dropped.
    const QByteArray body = test::readOwnFixture("responses/demo-text.sse");
    std::vector<std::string> events;
    for (const QByteArray& block : body.split('\n'))
        if (block.startsWith("event: "))
            events.push_back(block.toStdString() + "\n");
        else if (block.startsWith("data: "))
            events.back() += block.toStdString() + "\n\n";
    return events;
}

// Frames bytes as one HTTP/1.1 chunk: hex length line, payload, CRLF; for example, a 26-byte event
// becomes "1a\r\n", the event, then "\r\n".
std::string chunk(const std::string& bytes)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
}

// The head carries no Content-Length, so chunked framing lets a loopback server keep sending
// events for as long as it likes.
const std::string kChunkedHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";

// The head of the recorded answer (created ... first delta) as chunks.
std::string answerStart()
{
    std::string bytes = kChunkedHead;
    const auto events = recordedEvents();
    // Each of the first five events goes in a chunk of its own; a shorter fixture simply yields
    // fewer.
    for (std::size_t i = 0; i < 5 && i < events.size(); ++i)
        bytes += chunk(events[i]);
    return bytes;
}

// Names are compared case-insensitively and the first match wins; nullopt tells an absent header
// from one with an empty value.
std::optional<std::string> header(const demo::DemoService::RecordedRequest& request, const char* name)
{
    for (const auto& [n, value] : request.headers)
        if (QByteArray::fromStdString(n).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

}  // namespace

TEST(Transport, LargeBodiesGoWithTheirLengthNeverChunkedAndWithoutWaitingForContinue)
{
    demo::DemoService service;
    ASSERT_TRUE(service.start());
    OpenAI client(local(service.port()));

    // Both past the size above which libcurl would otherwise ask to "Expect: 100-continue".
    auto stream = client.streamAnswer(query(QString(1536 * 1024, QLatin1Char('x'))));
    Collected out;
    collect(stream.get(), out);
    ASSERT_TRUE(test::waitUntil([&] { return out.finished; }, 20000));
    EXPECT_FALSE(out.error) << out.error->description().toStdString();

    AudioTranscriptionQuery recording;
    // Two MiB of one byte value puts the form past 1 MiB from the file alone.
    recording.file = QByteArray(2 * 1024 * 1024, '\x7f');
    auto call = client.audioTranscriptions(recording);
    ASSERT_TRUE(test::waitUntil([&] { return call->isFinished(); }, 20000));
    EXPECT_TRUE(call->result()) << call->error()->description().toStdString();

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The service keeps a form's parts, not its bytes; every boundary is as long.
    const std::size_t sizes[] = {requests[0].body.size(),
                                 std::size_t(recording.encode(QString(36, QLatin1Char('B'))).size())};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& request = requests[i];
        SCOPED_TRACE(request.path);
        // Without this check a body below the threshold would pass the header checks without
        // proving anything.
        EXPECT_GT(sizes[i], 1024u * 1024u);
        EXPECT_EQ(header(request, "Content-Length"), std::to_string(sizes[i]));
        EXPECT_EQ(header(request, "Transfer-Encoding"), std::nullopt);
        EXPECT_EQ(header(request, "Expect"), std::nullopt);
        EXPECT_EQ(header(request, "Authorization"), "Bearer sk-test");
    }
}

TEST(Transport, CancellingMidStreamEndsTheTransferAndNothingFollows)
{
    // An answer that never ends: a delta every 2 ms until the client goes.
    const auto events = recordedEvents();
    // Index 4 is the delta repeated below; the assertion guarantees it exists.
    ASSERT_GT(events.size(), 5u);
    LoopbackServer server([&](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.bytes = answerStart();
        // After the five-event head the same delta chunk is sent again every 2 ms, so the answer
        // has no end.
        reply.repeat = chunk(events[4]);
        reply.repeatMs = 2;
        return reply;
    });
    ASSERT_TRUE(server.start());
    OpenAI client(local(server.port()));
    auto stream = client.streamAnswer(query("Hello"));
    Collected out;
    collect(stream.get(), out);
    // More than 20 events means the stream is well past the head when it is cancelled.
    ASSERT_TRUE(test::waitUntil([&] { return out.events > 20; }));

    // The worker is mid-stream, with events on their way to this thread.
    stream->cancel();
    // Events counted at the moment of cancelling; any event delivered later, even one already
    // queued from the worker, breaks the equality below.
    const int atCancel = out.events;
    EXPECT_TRUE(test::waitUntil([&] { return server.abandoned() == 1; }, 10000)) << "the connection is closed";
    // A condition that never holds turns this into a fixed 200 pause in which queued signals get
    // their chance to run.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(out.events, atCancel);
    // Cancelling emits no finished signal.
    EXPECT_FALSE(out.finished);

    // The worker goes on with the next request.
    demo::DemoService service;
    ASSERT_TRUE(service.start());
    // A fresh service on another port checks that the cancelled transfer left the worker able to
    // serve a new request.
    const Collected next = answer(OpenAI(local(service.port())));
    EXPECT_FALSE(next.error);
}

TEST(Transport, MisbehavingServersEndTheStreamWithTheirError)
{
    // Each case gives the bytes sent, how the connection then ends, the error category expected,
    // and whether events should have been parsed before the failure.
    struct Case {
        const char* name;
        std::string bytes;
        End end;
        URLError::Category category;
        bool eventsArrive;
    };
    const std::string start = answerStart();
    const Case cases[] = {
        {"silent after the request", "", End::silence, URLError::Category::timedOut, false},
        {"silent after the head", kChunkedHead, End::silence, URLError::Category::timedOut, false},
        {"silent mid-answer", start, End::silence, URLError::Category::timedOut, true},
        {"reset mid-answer", start, End::reset, URLError::Category::connectionLost, true},
        {"closed mid-answer", start, End::close, URLError::Category::connectionLost, true},
        {"closed before answering", "", End::close, URLError::Category::connectionLost, false},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", End::close, URLError::Category::other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server lives for one iteration only, so every case gets a fresh port and connection
        // counts start from zero.
        LoopbackServer server([&c](const LoopbackServer::Request&) { return LoopbackServer::Reply{c.bytes, c.end}; });
        ASSERT_TRUE(server.start());
        // A short time-out, still far above any pause of a loaded machine.
        const Collected out = answer(OpenAI(local(server.port(), 1.0)));
        ASSERT_TRUE(out.error);
        ASSERT_NE(out.error->urlError(), nullptr) << out.error->description().toStdString();
        EXPECT_EQ(out.error->urlError()->category(), c.category) << out.error->description().toStdString();
        // Booleans are compared, so the exact number of events before the failure does not matter.
        EXPECT_EQ(out.events > 0, c.eventsArrive);
        if (c.end == End::silence) {
            // Timed out, the client hangs up instead of leaving the connection open.
            EXPECT_TRUE(test::waitUntil([&] { return server.abandoned() == 1; }, 10000));
        }
    }
}

TEST(Transport, AConnectionIsKeptForTheNextRequest)
{
    const QByteArray body = test::readOwnFixture("responses/demo-text.sse");
    ASSERT_FALSE(body.isEmpty());
    // End::keepOpen leaves the socket open after each reply, so three requests over one connection
    // shows the client reused it.
    LoopbackServer server([&body](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{test::httpResponse(body.toStdString()), End::keepOpen};
    });
    ASSERT_TRUE(server.start());
    OpenAI client(local(server.port()));
    for (int i = 0; i < 3; ++i) {
        const Collected out = answer(client);
        EXPECT_FALSE(out.error);
        EXPECT_GT(out.events, 20);
    }
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.connections(), 1);
}

// Sets environment variables for one scope (no request may be running
// meanwhile: the worker reads them).
class Environment {
public:
    void set(const char* name, const QByteArray& value)
    {
        // The prior value is captured before it is overwritten.
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name)
    {
        remember(name);
        qunsetenv(name);
    }
    ~Environment()
    {
        // Replays the saved entries in order, putting back a saved value or unsetting a name that
        // had no value when remembered.
        for (const auto& [name, value] : m_saved)
            value ? qputenv(name.constData(), *value) : qunsetenv(name.constData());
    }

private:
    void remember(const char* name)
    {
        // qEnvironmentVariableIsSet tells unset from set-to-empty, so an empty value is saved as a
        // value rather than as nullopt.
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    // One entry per set or unset call, holding the name and the value it had just before; repeated
    // names get repeated entries.
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

TEST(Transport, ProxiesComeFromTheEnvironment)
{
    const QByteArray body = test::readOwnFixture("responses/demo-text.sse");
    LoopbackServer proxy([&body](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{test::httpResponse(body.toStdString()), End::close};
    });
    ASSERT_TRUE(proxy.start());
    const QByteArray proxyUrl = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    // Nothing listens at the service's address: only the proxy can answer.
    constexpr int kNowhere = 9;

    Environment environment;
    // Clearing every other proxy variable leaves http_proxy as the only route and keeps no_proxy
    // from exempting loopback.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        environment.unset(name);
    environment.set("http_proxy", proxyUrl);
    const Collected proxied = answer(OpenAI(local(kNowhere)));
    EXPECT_FALSE(proxied.error) << proxied.error->description().toStdString();
    ASSERT_EQ(proxy.requests().size(), 1u);
    // The absolute URL in the request line is the form sent to an HTTP proxy, and it names port 9,
    // the address the client was given.
    EXPECT_EQ(proxy.requests()[0].requestLine, "POST http://127.0.0.1:9/v1/responses HTTP/1.1");

    // With loopback exempted the client connects straight to port 9 and fails, and the proxy's
    // count stays at one.
    environment.set("no_proxy", "localhost,127.0.0.1");
    const Collected direct = answer(OpenAI(local(kNowhere)));
    ASSERT_TRUE(direct.error && direct.error->urlError());
    EXPECT_EQ(direct.error->urlError()->code, URLError::cannotConnectToHost);
    EXPECT_EQ(proxy.requests().size(), 1u);

    // As with Qt's network access, https falls back to http_proxy when
    // nothing names a proxy for it.
    const QUrl secure("https://api.example.com/v1/responses");
    EXPECT_EQ(NetworkTask::environmentProxyFallback(secure), std::optional(proxyUrl));
    // The fallback applies only to https addresses; a plain http URL gets nullopt here.
    EXPECT_EQ(NetworkTask::environmentProxyFallback(QUrl("http://api.example.com/v1")), std::nullopt);
    environment.set("https_proxy", "http://127.0.0.1:3");
    // Once https_proxy names a proxy no fallback is needed, so the function returns nullopt.
    EXPECT_EQ(NetworkTask::environmentProxyFallback(secure), std::nullopt);
}
