// A 1 MB answer from the service to the screen, against the service client
// alone on the same answer:
//
// - the client alone: from sending the request to the stream's end;
// - the conversation controller and the conversation screen (390 x 844,
//   offscreen, a frame asked for every 16 ms on the event loop): from
//   sending to the first frame drawn after the answer ended and every view
//   of it was made, and from the service's last byte to that frame; CPU
//   seconds per megabyte of answer, peak and added resident memory, and the
//   time between the starts of consecutive frames (what held the main
//   thread between two frames counts, not only the drawing);
// - the same screen while the answer arrives at 200 events a second, for
//   QUORVEL_BENCH_PACED_S seconds (default 20): the frame intervals.
//
// The service runs in this process so that it can say when its last byte
// went out; the CPU time it spends (on its own thread) is left out of the
// figures, and the answer's pieces are made before the clock starts.
#include "BenchMain.h"
#include "BenchSamples.h"
#include "BenchScreen.h"
#include "UiRegistration.h"
#include "client/OpenAI.h"
#include "content/ChunkListModel.h"
#include "conversation/ChatViewModel.h"
#include "demo/DemoScenarios.h"
#include "demo/DemoService.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"
#include "support/DemoControllerEnvironment.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <time.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;
using SteadyClock = std::chrono::steady_clock;

namespace {

const QString kPrompt =
    QStringLiteral("#long %1 everything")
        .arg(qEnvironmentVariableIntValue("BENCH_KB") ? qEnvironmentVariableIntValue("BENCH_KB") : 1000);

double clockSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Starts the kernel's peak resident size (VmHWM) again from the current size.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The demo service's answers over loopback, the long one made in advance;
// it notes when the last byte of an answer (not a title) was written and how
// much CPU time its thread spent.
class AnswerService {
public:
    AnswerService()
    {
        nlohmann::json longRequest = {
            {"model", "gpt-4.1"},
            {"stream", true},
            {"input", {{{"type", "message"}, {"role", "user"}, {"content", kPrompt.toStdString()}}}}};
        m_longAnswer =
            std::make_shared<const std::vector<std::string>>(demo::DemoScenarios::answer(longRequest, false).pieces);

        m_server.set_keep_alive_timeout(0);
        m_server.Get("/v1/models", [](const httplib::Request&, httplib::Response& res) {
            nlohmann::json models = nlohmann::json::array();
            for (const auto& id : demo::DemoService::modelIds())
                models.push_back({{"id", id}, {"object", "model"}, {"created", 1744316542}, {"owned_by", "bench"}});
            res.set_content(nlohmann::json{{"object", "list"}, {"data", models}}.dump(), "application/json");
        });
        m_server.Post("/v1/responses", [this](const httplib::Request& req, httplib::Response& res) {
            const double cpuBefore = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
            const auto body = nlohmann::json::parse(req.body, nullptr, false);
            const bool title = demo::DemoScenarios::isTitleRequest(body);
            auto pieces =
                demo::DemoScenarios::lastUserText(body) == kPrompt.toStdString()
                    ? m_longAnswer
                    : std::make_shared<const std::vector<std::string>>(demo::DemoScenarios::answer(body, false).pieces);
            res.set_chunked_content_provider(
                "text/event-stream", [this, pieces, title, cpuBefore](std::size_t, httplib::DataSink& sink) {
                    const auto pace = std::chrono::microseconds(title ? 0 : m_paceMicroseconds.load());
                    auto next = SteadyClock::now();
                    for (const std::string& piece : *pieces) {
                        if (pace.count() > 0) {
                            next += pace;
                            std::this_thread::sleep_until(next);
                            if (m_stopping)
                                return false;
                        }
                        if (!sink.write(piece.data(), piece.size()))
                            return false;
                    }
                    if (!title)
                        m_lastByteSent = SteadyClock::now();
                    sink.done();
                    m_cpuSeconds.fetch_add(clockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore);
                    return true;
                });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~AnswerService()
    {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }
    // The long answer's text, without the event framing around it.
    double answerMegabytes() const
    {
        const std::string done = "event: response.output_text.done\ndata: ";
        for (const auto& piece : *m_longAnswer)
            if (piece.rfind(done, 0) == 0)
                return double(nlohmann::json::parse(piece.substr(done.size()))["text"].get<std::string>().size()) /
                       (1 << 20);
        return 0;
    }
    // Answers from now on send one event per `interval` (0: at full speed).
    void setPace(std::chrono::microseconds interval) { m_paceMicroseconds = int(interval.count()); }
    SteadyClock::time_point lastByteSent() const { return m_lastByteSent; }
    double spentCpuSeconds() const { return m_cpuSeconds; }

private:
    std::shared_ptr<const std::vector<std::string>> m_longAnswer;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<SteadyClock::time_point> m_lastByteSent{};
    std::atomic<double> m_cpuSeconds{0};
    std::atomic<int> m_paceMicroseconds{0};
    std::atomic<bool> m_stopping{false};
};

AnswerService& service()
{
    static AnswerService instance;
    return instance;
}

// CPU time of this process less the service's.
double clientCpuSeconds()
{
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - service().spentCpuSeconds();
}

double millisecondsBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Frame intervals: median, 99th percentile, the longest and how many.
void reportFrames(benchmark::State& state, std::vector<double> frames)
{
    if (frames.empty())
        return;
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["frame_median_ms"] = frames[frames.size() / 2];
    state.counters["frame_p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["frame_max_ms"] = frames.back();
}

void BM_ClientAlone1MB(benchmark::State& state)
{
    Configuration configuration;
    configuration.token = QStringLiteral("sk-bench");
    configuration.scheme = QStringLiteral("http");
    configuration.host = QStringLiteral("127.0.0.1");
    configuration.port = service().port();
    OpenAI client(configuration);
    using Query = CreateModelResponseQuery;
    Query query;
    query.model = QStringLiteral("gpt-4.1");
    query.stream = true;
    query.input = QList<Query::InputItem>{Query::EasyInputMessage{Query::EasyInputMessage::Role::user, kPrompt}};

    for (auto _ : state) {
        std::size_t events = 0;
        bool finished = false;
        std::optional<ClientError> error;
        const double cpuBefore = clientCpuSeconds();
        const auto sent = SteadyClock::now();
        QEventLoop loop;
        auto stream = client.responses.createResponseStreaming(query);
        QObject::connect(stream.get(), &ResponseStream::eventReceived, [&](const ResponseStreamEvent&) { ++events; });
        QObject::connect(stream.get(), &ResponseStream::finished, &loop, [&](const std::optional<ClientError>& e) {
            finished = true;
            error = e;
            loop.quit();
        });
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        loop.exec();
        const auto done = SteadyClock::now();
        if (!finished || error) {
            state.SkipWithError("the answer did not arrive");
            return;
        }
        state.counters["events"] = double(events);
        state.counters["wall_s"] = millisecondsBetween(sent, done) / 1000;
        state.counters["last_byte_to_end_ms"] = millisecondsBetween(service().lastByteSent(), done);
        state.counters["cpu_s"] = clientCpuSeconds() - cpuBefore;
        state.counters["cpu_s_per_MB"] = (clientCpuSeconds() - cpuBefore) / service().answerMegabytes();
        state.counters["answer_MB"] = service().answerMegabytes();
    }
}
BENCHMARK(BM_ClientAlone1MB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The conversation screen on a real controller, as bench_conversation_screen
// sets it up, talking to the service above.
class Screen {
public:
    Screen()
    {
        Platform::installPreferences(std::make_shared<JsonPreferenceStore>(m_env.dir.filePath("shared.json")));
        registerCoreSingletons();
        m_ready = m_env.connect(service().baseUrl(), QStringLiteral("sk-bench"));
        m_vm = m_env.makeController();
    }

    bool show() { return m_ready && m_view.show(*m_vm); }
    // Shown as a user comes to it: a conversation of 20 messages chosen
    // from the list, settled.
    bool showConversation()
    {
        if (!show())
            return false;
        m_vm->selectChat(bench::sampleConversation(20, m_vm->currentServiceId()));
        settle(800);
        return true;
    }
    double frame() { return m_view.frame(); }
    std::vector<double> frameIntervalsWhile(const std::function<bool()>& going)
    {
        return m_view.frameIntervalsWhile(going);
    }
    static void settle(int ms) { bench::ConversationScreen::settle(ms); }
    ChatViewModel& vm() { return *m_vm; }

private:
    test::DemoControllerEnvironment m_env;
    bool m_ready = false;
    std::unique_ptr<ChatViewModel> m_vm;
    bench::ConversationScreen m_view;
};

// QUORVEL_BENCH_STREAM_LIMIT_S (default 300) cuts a stream that takes longer.
void BM_Screen1MB(benchmark::State& state)
{
    const int limitSeconds = qEnvironmentVariableIsSet("QUORVEL_BENCH_STREAM_LIMIT_S")
                                 ? qEnvironmentVariableIntValue("QUORVEL_BENCH_STREAM_LIMIT_S")
                                 : 300;
    const auto limit = std::chrono::seconds(limitSeconds);
    for (auto _ : state) {
        Screen screen;
        if (!screen.showConversation()) {
            state.SkipWithError("the screen did not load");
            return;
        }
        const double rssBefore = statusMegabytes("VmRSS:");
        resetPeakMemory();
        const double cpuBefore = clientCpuSeconds();
        const auto sent = SteadyClock::now();
        screen.vm().sendMessage(kPrompt);
        std::vector<double> frames = screen.frameIntervalsWhile([&] {
            if (qEnvironmentVariableIsSet("QUORVEL_BENCH_TRACE"))
                qInfo("%.1f ms: content %lld chunks %lld loading %d catching up %d",
                      millisecondsBetween(sent, SteadyClock::now()),
                      (long long)screen.vm().messages().last().content.size(),
                      (long long)screen.vm().messages().last().contentChunks.size(), int(screen.vm().isLoading()),
                      ChunkListModel::catchingUpCount());
            // Until the answer has ended and every view of it is made.
            return (screen.vm().isLoading() || ChunkListModel::catchingUpCount() > 0) &&
                   SteadyClock::now() - sent < limit;
        });
        // The answer's final look (finished Markdown) is in the next frame.
        const bool finished = !screen.vm().isLoading();
        screen.frame();
        const auto finalFrame = SteadyClock::now();
        const double cpu = clientCpuSeconds() - cpuBefore;
        const double answerMB = double(screen.vm().messages().last().content.toUtf8().size()) / (1 << 20);
        if (!finished)
            screen.vm().cancelGeneration();
        else if (screen.vm().messages().last().streamError || answerMB < 0.9 * service().answerMegabytes()) {
            state.SkipWithError("the answer did not arrive whole");
            return;
        }
        std::sort(frames.begin(), frames.end());
        // Cut off at the limit, the times are lower bounds and the CPU time
        // is per megabyte shown so far.
        state.counters["finished"] = finished;
        state.counters["answer_MB"] = answerMB;
        state.counters["send_to_final_frame_s"] = millisecondsBetween(sent, finalFrame) / 1000;
        const bool lastByteSent = service().lastByteSent() > sent;
        state.counters["last_byte_to_final_frame_ms"] =
            lastByteSent ? millisecondsBetween(service().lastByteSent(), finalFrame) : -1;
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_s_per_MB"] = cpu / answerMB;
        state.counters["rss_before_MB"] = rssBefore;
        state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
        reportFrames(state, frames);
    }
}
BENCHMARK(BM_Screen1MB)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The long answer at 200 events a second, a fast model's pace with room to
// spare, cut after QUORVEL_BENCH_PACED_S seconds (default 20).
void BM_Screen200EventsPerSecond(benchmark::State& state)
{
    const int seconds =
        qEnvironmentVariableIsSet("QUORVEL_BENCH_PACED_S") ? qEnvironmentVariableIntValue("QUORVEL_BENCH_PACED_S") : 20;
    for (auto _ : state) {
        Screen screen;
        if (!screen.showConversation()) {
            state.SkipWithError("the screen did not load");
            return;
        }
        service().setPace(std::chrono::microseconds(5000));
        const double cpuBefore = clientCpuSeconds();
        const auto sent = SteadyClock::now();
        screen.vm().sendMessage(kPrompt);
        std::vector<double> frames = screen.frameIntervalsWhile(
            [&] { return screen.vm().isLoading() && SteadyClock::now() - sent < std::chrono::seconds(seconds); });
        const double cpu = clientCpuSeconds() - cpuBefore;
        const double elapsed = millisecondsBetween(sent, SteadyClock::now()) / 1000;
        const double shownKB = double(screen.vm().messages().last().content.size()) / 1024;
        screen.vm().cancelGeneration();
        service().setPace(std::chrono::microseconds(0));
        Screen::settle(100);
        state.counters["seconds"] = elapsed;
        state.counters["answer_KB"] = shownKB;
        state.counters["cpu_share"] = cpu / elapsed;
        reportFrames(state, frames);
    }
}
BENCHMARK(BM_Screen200EventsPerSecond)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::conversationScreen);
}
