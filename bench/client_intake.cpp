// The service client alone taking in one streamed answer over loopback HTTP:
// events per second and events per CPU-second, the whole request (connect,
// read, parse, decode, deliver on the asking thread) included; once over the
// Responses API and once over Chat Completions, the same text in both.
//
// QUORVEL_BENCH_URL names the Responses service and QUORVEL_BENCH_CHAT_URL
// the Chat Completions one, e.g. quorvel-demo-service instances replaying a
// recorded stream each, whose CPU time is then their own. Without them an
// in-process demo service answers with its 1 MB "#long" answer in both
// protocols, and its sending is counted in this process's CPU time too.
#include "BenchMain.h"
#include "client/OpenAI.h"
#include "demo/DemoService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <memory>
#include <time.h>

using namespace quorvel;

namespace {

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Outcome {
    std::size_t events = 0;
    std::size_t deltas = 0;
    std::size_t textChars = 0;
    bool finished = false;
    std::optional<ClientError> error;
};

Outcome streamOneAnswer(const QUrl& service, const QString& prompt, ServiceProtocol protocol)
{
    Configuration configuration;
    configuration.token = QStringLiteral("sk-bench");
    configuration.scheme = service.scheme();
    configuration.host = service.host();
    configuration.port = service.port(service.scheme() == QLatin1String("https") ? 443 : 80);
    configuration.timeoutInterval = 120;
    configuration.protocol = protocol;
    OpenAI client(configuration);

    using Query = CreateModelResponseQuery;
    Query query;
    query.model = QStringLiteral("gpt-4.1");
    query.stream = true;
    query.input = QList<Query::InputItem>{Query::EasyInputMessage{Query::EasyInputMessage::Role::user, prompt}};

    Outcome out;
    QEventLoop loop;
    auto stream = client.streamAnswer(query);
    QObject::connect(stream.get(), &ResponseStream::eventReceived, [&out](const ResponseStreamEvent& event) {
        ++out.events;
        if (const auto* delta = event.as<OutputTextDeltaEvent>()) {
            ++out.deltas;
            out.textChars += std::size_t(delta->delta.size());
        }
    });
    QObject::connect(stream.get(), &ResponseStream::finished, &loop,
                     [&out, &loop](const std::optional<ClientError>& error) {
                         out.finished = true;
                         out.error = error;
                         loop.quit();
                     });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    loop.exec();
    return out;
}

void streamAnswers(benchmark::State& state, ServiceProtocol protocol)
{
    std::unique_ptr<demo::DemoService> local;
    const bool chat = protocol == ServiceProtocol::chatCompletions;
    QUrl service(qEnvironmentVariable(chat ? "QUORVEL_BENCH_CHAT_URL" : "QUORVEL_BENCH_URL"));
    if (service.isEmpty() && !qEnvironmentVariableIsEmpty(chat ? "QUORVEL_BENCH_URL" : "QUORVEL_BENCH_CHAT_URL")) {
        // A replay of the other protocol's stream would not be this one's.
        state.SkipWithError(chat ? "QUORVEL_BENCH_CHAT_URL is not set" : "QUORVEL_BENCH_URL is not set");
        return;
    }
    if (service.isEmpty()) {
        local = std::make_unique<demo::DemoService>();
        if (!local->start()) {
            state.SkipWithError("the demo service did not start");
            return;
        }
        service = QUrl(QString::fromStdString(local->baseUrl()));
    }
    std::size_t events = 0;
    std::size_t deltas = 0;
    std::size_t chars = 0;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        const double cpuBefore = processCpuSeconds();
        clock.start();
        const Outcome out = streamOneAnswer(service, QStringLiteral("#long 1000 go"), protocol);
        wall += double(clock.nsecsElapsed()) / 1e9;
        cpu += processCpuSeconds() - cpuBefore;
        if (!out.finished || out.error) {
            state.SkipWithError(out.error ? out.error->description().toStdString().c_str() : "no answer in time");
            return;
        }
        events += out.events;
        deltas += out.deltas;
        chars += out.textChars;
    }
    const double answers = double(state.iterations());
    state.counters["events"] = double(events) / answers;
    state.counters["deltas"] = double(deltas) / answers;
    state.counters["text_chars"] = double(chars) / answers;
    state.counters["wall_s"] = wall / answers;
    state.counters["cpu_s"] = cpu / answers;
    state.counters["events_per_s"] = double(events) / wall;
    state.counters["events_per_cpu_s"] = double(events) / cpu;
    state.counters["deltas_per_s"] = double(deltas) / wall;
    state.counters["deltas_per_cpu_s"] = double(deltas) / cpu;
}

void BM_StreamOneAnswer(benchmark::State& state)
{
    streamAnswers(state, ServiceProtocol::responses);
}
BENCHMARK(BM_StreamOneAnswer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StreamOneChatCompletion(benchmark::State& state)
{
    streamAnswers(state, ServiceProtocol::chatCompletions);
}
BENCHMARK(BM_StreamOneChatCompletion)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::core);
}
