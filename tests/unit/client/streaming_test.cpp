// The client over loopback against the demo service: real HTTP, chunked
// streams, disconnects, stalls, cancellation and the transcription upload.
#include "ClientTestSupport.h"

#include "client/OpenAI.h"
#include "client/StreamChannel.h"
#include "demo/DemoService.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <QFile>

using namespace quorvel;
using Q = CreateModelResponseQuery;

namespace {

// Filled by the stream's signals. events keeps arrival order, and error is set only alongside
// finished.
struct Collected {
    std::vector<ResponseStreamEvent> events;
    bool finished = false;
    std::optional<ClientError> error;

    // Joins only the output-text deltas, in arrival order. Every other event kind is skipped.
    QString text() const
    {
        QString t;
        for (const auto& e : events)
            if (const auto* d = e.as<OutputTextDeltaEvent>())
                t += d->delta;
        return t;
    }
    int count(ResponseStreamEvent::Case c) const
    {
        // Counts the events of one case. The int cast keeps comparisons with int literals free of
        // sign mismatches.
        return int(std::count_if(events.begin(), events.end(), [c](const auto& e) { return e.eventCase == c; }));
    }
};

// Each test gets a fresh demo service, so requests() and any per-service fault state start empty.
// A failed start in SetUp stops the test before its body runs.
class Streaming : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.start()); }

    // Each call builds a new client aimed at the service's loopback port. timeout feeds
    // timeoutInterval, which StalledStreamTimesOut lowers to 0.5.
    std::shared_ptr<OpenAI> client(const QString& key = "demo-key", double timeout = 60.0)
    {
        Configuration c;
        c.token = key;
        c.scheme = "http";
        c.host = "127.0.0.1";
        c.port = service.port();
        c.timeoutInterval = timeout;
        return std::make_shared<OpenAI>(c);
    }

    // stream must be set for createResponseStreaming to send anything;
    // QueryWithoutStreamSendsNothing clears it to show the error path.
    static Q query(const QString& text)
    {
        Q q;
        q.model = "gpt-4.1";
        q.instructions = "You are a helpful AI assistant.";
        q.stream = true;
        q.input = QList<Q::InputItem>{Q::EasyInputMessage{Q::EasyInputMessage::Role::user, text, "message"}};
        return q;
    }

    // The lambdas capture out by reference and are connected with no context object, so out must
    // outlive every signal the stream can still emit.
    static void collect(ResponseStream* stream, Collected& out)
    {
        QObject::connect(stream, &ResponseStream::eventReceived,
                         [&out](const ResponseStreamEvent& e) { out.events.push_back(e); });
        QObject::connect(stream, &ResponseStream::finished, [&out](const std::optional<ClientError>& error) {
            out.finished = true;
            out.error = error;
        });
    }

    // EXPECT rather than ASSERT on the wait, so a timed-out run still returns what arrived, and
    // the caller's own checks report what is missing.
    Collected run(const QString& text, const QString& key = "demo-key", double timeout = 60.0)
    {
        auto c = client(key, timeout);
        auto stream = c->responses.createResponseStreaming(query(text));
        Collected out;
        collect(stream.get(), out);
        EXPECT_TRUE(test::waitUntil([&] { return out.finished; }, 20000)) << text.toStdString();
        return out;
    }

    demo::DemoService service;
};

TEST_F(Streaming, PlainAnswerArrivesAsManyDeltasAndEndsNormally)
{
    const Collected out = run("Hello there");
    EXPECT_FALSE(out.error);
    EXPECT_GT(out.count(ResponseStreamEvent::Case::outputText), 20);
    EXPECT_EQ(out.events.front().eventCase, ResponseStreamEvent::Case::created);
    EXPECT_EQ(out.events.back().eventCase, ResponseStreamEvent::Case::completed);
    EXPECT_TRUE(out.text().contains("Quorvel demo service"));

    // The service records each request it receives. One streaming call must have made exactly one
    // request.
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/responses");
    const auto body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body["stream"], true);
    EXPECT_EQ(body["input"][0]["content"], "Hello there");
    // Scans every header pair, because the header list is not a map.
    bool sawBearer = false;
    for (const auto& [name, value] : requests[0].headers)
        sawBearer |= name == "Authorization" && value == "Bearer demo-key";
    EXPECT_TRUE(sawBearer);
}

TEST_F(Streaming, ScenariosCarryReasoningSearchAndCitations)
{
    const Collected reasoning = run("Think first #reasoning");
    EXPECT_FALSE(reasoning.error);
    int reasoningDeltas = 0;
    for (const auto& e : reasoning.events)
        reasoningDeltas += e.reasoningDeltaText().has_value();
    EXPECT_GT(reasoningDeltas, 5);

    const Collected search = run("Tell me about Berlin #search");
    EXPECT_FALSE(search.error);
    EXPECT_EQ(search.count(ResponseStreamEvent::Case::webSearchCall), 3);
    EXPECT_EQ(search.count(ResponseStreamEvent::Case::outputTextAnnotation), 2);
    EXPECT_TRUE(search.text().contains(QString::fromUtf8("\xE3\x80\x90"
                                                         "1\xE2\x80\xA0"
                                                         "source\xE3\x80\x91")));
    for (const auto& e : search.events) {
        if (const auto* a = e.as<OutputTextAnnotationAddedEvent>()) {
            EXPECT_EQ(a->annotation["type"], "url_citation");
            // The cited span is the marker inside the text received so far.
            const QString cited =
                search.text().mid(a->annotation["start_index"].get<int>(),
                                  a->annotation["end_index"].get<int>() - a->annotation["start_index"].get<int>());
            EXPECT_TRUE(cited.startsWith(QChar(0x3010))) << cited.toStdString();
        }
    }
}

TEST_F(Streaming, FailuresEndTheStreamWithTheirErrorValue)
{
    struct Case {
        const char* text;
        const char* key;
        ClientError::Kind kind;
        int status = 0;
    };
    // A status of 0 means the case has no status code to check. The bad key needs no fault tag to
    // get a 401.
    const Case cases[] = {
        {"Hello", "bad-key", ClientError::Kind::status, 401},
        {"Hello #fail 429", "demo-key", ClientError::Kind::status, 429},
        {"Hello #fail 500", "demo-key", ClientError::Kind::status, 500},
        {"Hello #fail bad-event", "demo-key", ClientError::Kind::decoding},
        {"Hello #fail error-body", "demo-key", ClientError::Kind::errorResponse},
        {"Hello #fail drop", "demo-key", ClientError::Kind::url},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Collected out = run(c.text, c.key);
        // ASSERT, because the lines below dereference the error.
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->kind(), c.kind) << out.error->description().toStdString();
        EXPECT_FALSE(out.error->description().isEmpty());
        if (c.status) {
            EXPECT_EQ(out.error->statusCode(), c.status);
        }
    }
}

TEST_F(Streaming, ErrorBodyAndDropKeepWhatTheyCarry)
{
    const Collected quota = run("Hello #fail error-body");
    ASSERT_TRUE(quota.error);
    EXPECT_EQ(quota.error->serviceCode(), QString("insufficient_quota"));

    const Collected dropped = run("Hello #fail drop");
    ASSERT_TRUE(dropped.error);
    // Deltas sent before the drop still arrive, but no completed event does.
    EXPECT_GT(dropped.count(ResponseStreamEvent::Case::outputText), 0);
    EXPECT_EQ(dropped.count(ResponseStreamEvent::Case::completed), 0);
}

TEST_F(Streaming, FirstRequestOfA401OnceFaultFailsAndTheRetrySucceeds)
{
    // Both runs use the same fixture service, so whatever the fault consumed on the first request
    // stays consumed for the second.
    const Collected first = run("Hello #fail 401-once");
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->statusCode(), 401);
    const Collected retry = run("Hello #fail 401-once");
    EXPECT_FALSE(retry.error);
    EXPECT_EQ(retry.events.back().eventCase, ResponseStreamEvent::Case::completed);
}

TEST_F(Streaming, UnknownEventsAreSkipped)
{
    const Collected out = run("Hello #fail unknown-event");
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.events.back().eventCase, ResponseStreamEvent::Case::completed);
}

TEST_F(Streaming, StalledStreamTimesOut)
{
    // Half a second of silence ends the stream. Deltas sent before the stall are still delivered.
    const Collected out = run("Hello #fail stall", "demo-key", 0.5);
    ASSERT_TRUE(out.error);
    ASSERT_NE(out.error->urlError(), nullptr);
    EXPECT_EQ(out.error->urlError()->category(), URLError::Category::timedOut);
    EXPECT_GT(out.count(ResponseStreamEvent::Case::outputText), 0);
}

TEST_F(Streaming, QueryWithoutStreamSendsNothing)
{
    auto c = client();
    Q q = query("Hello");
    // With stream unset, the call fails as a createResponse error, no event is emitted and no
    // request reaches the service.
    q.stream.reset();
    auto stream = c->responses.createResponseStreaming(q);
    Collected out;
    collect(stream.get(), out);
    ASSERT_TRUE(test::waitUntil([&] { return out.finished; }));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->kind(), ClientError::Kind::createResponse);
    EXPECT_TRUE(out.events.empty());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(Streaming, CancellingOneStreamLeavesAnotherRunning)
{
    // Both streams share one client, so cancelling one must not disturb the other's connection.
    auto c = client();
    auto stalled = c->responses.createResponseStreaming(query("Hello #fail stall"));
    auto other = c->responses.createResponseStreaming(query("Hello #long 4"));
    Collected a, b;
    collect(stalled.get(), a);
    collect(other.get(), b);
    // Cancel only once the stalled stream has started, so the cancel hits a running stream rather
    // than one still connecting.
    ASSERT_TRUE(test::waitUntil([&] { return !a.events.empty(); }));
    stalled->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return b.finished; }, 20000));
    EXPECT_FALSE(b.error);
    EXPECT_GT(b.text().size(), 4000);
    EXPECT_FALSE(a.finished);  // a cancelled stream says nothing more
    EXPECT_TRUE(stalled->isCancelled());

    // Destroying a running stream cancels it as well.
    auto dropped = c->responses.createResponseStreaming(query("Hello #fail stall"));
    // Destroying the stream is the cancel here. The run that follows must still complete normally
    // on the same service.
    dropped.reset();
    const Collected after = run("Hello");
    EXPECT_FALSE(after.error);
}

TEST_F(Streaming, ConnectionRefusedIsAUrlError)
{
    // Port 1 on loopback, with no token set. The connection is refused before any request could be
    // authorised.
    Configuration c;
    c.scheme = "http";
    c.host = "127.0.0.1";
    c.port = 1;
    OpenAI offline(c);
    auto stream = offline.responses.createResponseStreaming(query("Hello"));
    Collected out;
    collect(stream.get(), out);
    ASSERT_TRUE(test::waitUntil([&] { return out.finished; }));
    ASSERT_TRUE(out.error);
    ASSERT_NE(out.error->urlError(), nullptr);
    EXPECT_EQ(out.error->urlError()->code, URLError::cannotConnectToHost);
    EXPECT_EQ(out.error->urlError()->refusedAt, "127.0.0.1:1") << "where nothing listens";
    EXPECT_EQ(out.error->urlError()->category(), URLError::Category::refused);
}

// A client of the demo service over loopback.
Configuration loopback(demo::DemoService& service)
{
    Configuration c;
    c.token = "k";
    c.scheme = "http";
    c.host = "127.0.0.1";
    c.port = service.port();
    return c;
}

// Replays a recorded body through the demo service and the real client:
// every event of it arrives, and the stream ends cleanly.
void expectReplayedEventForEvent(const QString& path)
{
    // The service plays the given recorded body back instead of building an answer from the
    // prompt.
    demo::DemoService::Options options;
    options.replayFile = path.toStdString();
    demo::DemoService service(options);
    ASSERT_TRUE(service.start());
    OpenAI client(loopback(service));
    // The query has no input, because the replayed body does not depend on the request's content.
    Q q;
    q.model = "m";
    q.stream = true;
    auto stream = client.responses.createResponseStreaming(q);
    std::vector<ResponseStreamEvent> events;
    bool finished = false;
    std::optional<ClientError> error;
    QObject::connect(stream.get(), &ResponseStream::eventReceived,
                     [&](const ResponseStreamEvent& e) { events.push_back(e); });
    QObject::connect(stream.get(), &ResponseStream::finished, [&](const std::optional<ClientError>& e) {
        finished = true;
        error = e;
    });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_FALSE(error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The recording's events are separated by blank lines, so counting "\n\n" in the file gives
    // the number of events the client must emit.
    EXPECT_EQ(qsizetype(events.size()), file.readAll().count("\n\n"));
}

TEST(StreamingReplay, OwnRecordingIsReplayedEventForEvent)
{
    expectReplayedEventForEvent(test::ownFixturePath("responses/demo-search.sse"));
}

TEST(StreamingReplay, ServiceRecordingIsReplayedEventForEvent)
{
    QUORVEL_SHARED_FIXTURE_OR_SKIP(body, "responses/responses-web-search.sse");
    // An empty recording would make the count check pass with zero events.
    ASSERT_FALSE(body.isEmpty());
    expectReplayedEventForEvent(test::sharedFixturePath("responses/responses-web-search.sse"));
}

TEST_F(Streaming, TranscriptionUploadAndItsFailures)
{
    AudioTranscriptionQuery q;
    // The explicit length of 13 keeps the leading NUL and the 0xFF byte that a C-string
    // constructor would cut.
    q.file = QByteArray("\x00\x01 fake m4a \xFF", 13);
    struct Case {
        const char* key;
        bool malformed;
        const char* expectedText;   // success
        const char* errorContains;  // failure: the service's message
    };
    const Case cases[] = {
        {"demo-key", false, "This is a demo transcription of your recording.", nullptr},
        {"bad-key", false, nullptr, "Incorrect API key provided"},
        {"demo-key", true, nullptr, "The audio file is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A copy per case, so clearing the file for the malformed case leaves the shared query
        // intact for the others.
        AudioTranscriptionQuery query = q;
        if (c.malformed)
            query.file.clear();
        auto call = client(c.key)->audioTranscriptions(query);
        // The call's result and error are read only after isFinished() turns true.
        ASSERT_TRUE(test::waitUntil([&] { return call->isFinished(); }));
        if (c.expectedText) {
            ASSERT_TRUE(call->result()) << call->error()->description().toStdString();
            EXPECT_EQ(call->result()->text.toStdString(), c.expectedText);
        } else {
            ASSERT_TRUE(call->error());
            EXPECT_EQ(call->error()->kind(), ClientError::Kind::errorResponse);
            EXPECT_TRUE(call->error()->description().contains(c.errorContains))
                << call->error()->description().toStdString();
        }
    }
    // The last request the service recorded is the malformed upload, and it must still have
    // reached the transcription path.
    const auto last = service.requests().back();
    EXPECT_EQ(last.path, "/v1/audio/transcriptions");
}

}  // namespace

namespace {

// One entry per delivery of a stream's events: when it came and how many
// events it held. A delivery's events are emitted in one go; a queued call
// made at its first event runs once it is over.
struct Deliveries {
    // `perEvent`: the time a consumer spends on each event.
    explicit Deliveries(ResponseStream& stream, std::chrono::microseconds perEvent = {})
    {
        // Times are milliseconds since construction, so the streams' events are measured from when
        // the deliveries start being watched.
        clock.start();
        // A delivery is every event emitted before control returns to the event loop. The first
        // event of it opens a new entry and queues a reset. That reset runs only after the
        // delivery's synchronous emissions, so all of them are counted into the same entry. The
        // usleep blocks as a slow consumer would, without letting the loop run.
        QObject::connect(&stream, &ResponseStream::eventReceived, &marker,
                         [this, perEvent](const ResponseStreamEvent& e) {
                             if (!inDelivery) {
                                 inDelivery = true;
                                 list.push_back({clock.elapsed(), 0});
                                 QMetaObject::invokeMethod(
                                     &marker, [this] { inDelivery = false; }, Qt::QueuedConnection);
                             }
                             ++list.back().second;
                             ++events;
                             if (const auto* d = e.as<OutputTextDeltaEvent>())
                                 text += d->delta;
                             if (perEvent.count() > 0)
                                 QThread::usleep(perEvent.count());
                         });
        // marker is the context object, so both connections are dropped when the struct is
        // destroyed.
        QObject::connect(&stream, &ResponseStream::finished, &marker,
                         [this](const std::optional<ClientError>&) { finishedAt = clock.elapsed(); });
    }

    QElapsedTimer clock;
    // One pair per delivery: the time in milliseconds when it began, and how many events it held.
    std::vector<std::pair<qint64, int>> list;
    bool inDelivery = false;
    // Declared after clock, list and inDelivery, so it is destroyed before them, and its
    // connections and queued call go before the state they touch.
    QObject marker;
    QString text;
    int events = 0;
    // Stays at -1 until finished arrives, which is what the tests wait on.
    qint64 finishedAt = -1;
};

// Like Streaming::query, but without instructions, and for a client the caller owns.
std::unique_ptr<ResponseStream> pacedStream(OpenAI& client, const QString& prompt)
{
    Q q;
    q.model = "gpt-4.1";
    q.stream = true;
    q.input = QList<Q::InputItem>{Q::EasyInputMessage{Q::EasyInputMessage::Role::user, prompt, "message"}};
    return client.responses.createResponseStreaming(q);
}

// The demo service at 100 events a second, and a client of it.
class StreamingDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        // The client is created only after start(), because loopback() reads the port the service
        // is listening on.
        client = std::make_unique<OpenAI>(loopback(service));
    }

    demo::DemoService service{demo::DemoService::Options{0, {}, 10}};
    std::unique_ptr<OpenAI> client;
};

}  // namespace

// A stream at a model's pace with a delivery interval: its events come in
// batches no closer than the interval (unless a batch was a burst), all of
// them, in order, and the end comes with the last ones, not an interval later.
// A longer interval gathers more events at the same pace: still a paced
// batch, not a burst, and handed over in one piece even to a consumer that
// takes its time over each event.
TEST_F(StreamingDelivery, EventsThatKeepComingAreHandedOverOncePerInterval)
{
    using namespace std::chrono_literals;
    const struct {
        int interval;
        const char* prompt;
        std::chrono::microseconds perEvent;
    } cases[] = {{50, "Hello there", 0us}, {300, "#long 1 hello", 0us}, {300, "#long 1 hello", 600us}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " ms, " << c.perEvent.count() << " us an event");
        auto stream = pacedStream(*client, c.prompt);
        stream->setDeliveryInterval(std::chrono::milliseconds(c.interval));
        Deliveries d(*stream, c.perEvent);
        ASSERT_TRUE(test::waitUntil([&] { return d.finishedAt >= 0; }, 20000));

        EXPECT_TRUE(d.text.contains(c.interval == 50 ? "Quorvel demo service" : "long demo answer"))
            << d.text.toStdString();
        ASSERT_GT(d.events, 20);
        // Fewer entries than half the events shows that events were batched rather than handed
        // over one at a time.
        EXPECT_LT(qsizetype(d.list.size()), d.events / 2) << "events were handed over one by one";
        // Without the interval they would come every 10 ms; half the
        // interval leaves room for a busy machine's late starts. The last
        // delivery comes with the end, which does not wait.
        const int pacedMost =
            std::max(int(StreamChannel::kPacedBatch), int(StreamChannel::kPacedEventsPerSecond) * c.interval / 1000);
        std::string deliveries;  // when (ms) and how many events, for a failure's message
        for (const auto& [at, count] : d.list)
            deliveries += std::to_string(at) + ":" + std::to_string(count) + " ";
        SCOPED_TRACE(deliveries);
        // Starts at 1 to compare each delivery with the one before it, and stops before the last,
        // which comes with the end.
        for (std::size_t i = 1; i + 1 < d.list.size(); ++i) {
            if (d.list[i - 1].second <= pacedMost) {
                EXPECT_GE(d.list[i].first - d.list[i - 1].first, c.interval / 2) << "delivery " << i;
            }
        }
        // The end comes within one interval of the last delivery, not after a whole interval's
        // wait.
        EXPECT_LT(d.finishedAt - d.list.back().first, c.interval) << "the end waited for the interval";
    }
}

// The end of a quiet window and a wake-up posted as it closed: the window's
// own take gets the events and begins the next window, and the wake-up, run
// after it, leaves that window alone; only the stream's end cuts it short.
TEST(StreamChannelQuiet, AWakeUpOvertakenByTheWindowsOwnTakeKeepsTheNextWindow)
{
    auto channel = std::make_shared<StreamChannel>();
    QObject consumer;
    int drains = 0;
    // Every wake-up counts as a drain and takes again with the same 300 ms window.
    channel->attach(&consumer, [&] {
        ++drains;
        channel->take(std::chrono::milliseconds(300));
    });
    const auto oneEvent = [] {
        std::deque<ResponseStreamEvent> events(1);
        events.front().eventCase = ResponseStreamEvent::Case::outputText;
        return events;
    };
    channel->push(oneEvent());
    // The direct take starts a paced window, so the wake-up posted by the push must find nothing
    // left to do.
    const auto batch = channel->take(std::chrono::milliseconds(300));
    EXPECT_TRUE(batch.paced);
    // Runs the posted wake-up now. It must not call the consumer again.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(drains, 0) << "the overtaken wake-up took again";
    channel->push(oneEvent());
    // An event pushed inside the open window does not wake the consumer early.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(drains, 0) << "an event inside the window woke the consumer";
    // Finishing the stream cuts the window short, so the consumer is woken exactly once.
    channel->finish({});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(drains, 1);
}

// The consumer wants the events sooner (the answer's end came into view):
// what gathered in the long interval comes at once, not when it ends.
TEST_F(StreamingDelivery, AShorterIntervalEndsTheLongWaitAtOnce)
{
    auto stream = pacedStream(*client, "#long 2 hello");
    stream->setDeliveryInterval(std::chrono::milliseconds(5000));
    Deliveries d(*stream);
    ASSERT_TRUE(test::waitUntil([&] { return !d.list.empty(); }, 20000));
    // The first events may come as a burst, then the long wait begins.
    test::waitUntil([] { return false; }, 300);
    const std::size_t before = d.list.size();
    test::waitUntil([] { return false; }, 300);
    // No new delivery arrived within 300 ms, so the 5 s interval is in force.
    ASSERT_EQ(d.list.size(), before) << "a delivery came before the long interval was over";
    const qint64 shortened = d.clock.elapsed();
    stream->setDeliveryInterval(std::chrono::milliseconds(50));
    ASSERT_TRUE(test::waitUntil([&] { return d.list.size() > before; }, 20000));
    // The gathered events come well before the 5 s interval would have ended, timed from the
    // moment the interval was shortened.
    EXPECT_LT(d.list[before].first - shortened, 1000);
    EXPECT_GT(d.list[before].second, 5) << "what gathered came in one go";
    // Cancels the long stream so it does not keep running after the checks.
    stream->cancel();
}
