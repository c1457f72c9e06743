// Tool calls through our client, one after another as a model's tool rounds
// make them: 1,000 tools/call round trips to a stdio tool server of ours in
// C++ (quorvel-test-tool-server, its `echo` tool), whose own time per call is
// near zero, so what a call costs is the client's and the pipes'.
//
// Counters per call: wall (request sent to answer delivered, the next request
// sent from the reply as a caller would), our process's CPU (what our client
// adds: encoding, writing, reading, decoding, matching, the time-out timer),
// and the server's CPU for scale. QUORVEL_BENCH_TOOL_SERVER names another
// server program.
#include "BenchMain.h"
#include "platform/SystemClock.h"
#include "tools/StdioToolTransport.h"
#include "tools/ToolServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <time.h>
#include <unistd.h>

using namespace quorvel;

namespace {

constexpr int kCalls = 1000;
// Made before the timed ones, as the Node client's are, so that neither
// side's first-call costs (its JIT, our first allocations) are counted.
constexpr int kWarmUpCalls = 100;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The time another process of ours has run on a CPU, from the scheduler's
// own count (nanoseconds; /proc/PID/stat counts in clock ticks, too coarse
// for a server that works microseconds per call).
double childCpuSeconds(qint64 pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (pid <= 0 || !schedstat.open(QIODevice::ReadOnly))
        return 0;
    return schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
}

QString serverProgram()
{
    const QString chosen = qEnvironmentVariable("QUORVEL_BENCH_TOOL_SERVER");
    return chosen.isEmpty() ? QStringLiteral(QUORVEL_TEST_TOOL_SERVER) : chosen;
}

void BM_ToolCallRoundTrips(benchmark::State& state)
{
    SystemClock clock;
    StdioToolTransport* transport = nullptr;
    StdioToolTransport::Options options;
    options.command = serverProgram();
    if (options.command.isEmpty()) {
        state.SkipWithError("QUORVEL_BENCH_TOOL_SERVER is not set (a build without the tests)");
        return;
    }
    ToolServer server(
        ToolServerSettings{QStringLiteral("bench")},
        [&] {
            auto made = std::make_unique<StdioToolTransport>(options, clock);
            transport = made.get();
            return made;
        },
        clock);
    QEventLoop loop;
    QObject::connect(&server, &ToolServer::stateChanged, &loop, [&] {
        if (server.state().kind != ToolServerState::Kind::starting)
            loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    server.start();
    loop.exec();
    if (server.state().kind != ToolServerState::Kind::ready) {
        state.SkipWithError(("the tool server did not start: " + server.state().description()).toStdString().c_str());
        return;
    }

    const nlohmann::json arguments = {{"text", "ping"}};
    QString failure;
    int answered = 0;
    double wall = 0, cpu = 0, serverCpu = 0;
    int wanted = 0;
    std::function<void()> next;
    next = [&] {
        server.callTool(QStringLiteral("echo"), arguments, [&](const ToolServer::CallOutcome& outcome) {
            if (!outcome.result || outcome.result->isError) {
                failure = outcome.result ? QStringLiteral("the tool failed") : outcome.failure;
                loop.quit();
                return;
            }
            if (++answered == wanted)
                loop.quit();
            else
                next();
        });
    };
    wanted = kWarmUpCalls;
    next();
    loop.exec();
    if (answered != kWarmUpCalls) {
        state.SkipWithError(("a call failed: " + failure).toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        answered = 0;
        wanted = kCalls;
        const double serverBefore = childCpuSeconds(transport->processId());
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        next();
        loop.exec();
        wall = double(elapsed.nsecsElapsed()) / 1e9;
        cpu = processCpuSeconds() - cpuBefore;
        serverCpu = childCpuSeconds(transport->processId()) - serverBefore;
        if (answered != kCalls) {
            state.SkipWithError(("a call failed: " + failure).toStdString().c_str());
            return;
        }
    }
    state.counters["calls"] = answered;
    state.counters["wall_s"] = wall;
    state.counters["wall_per_call_ms"] = 1000 * wall / answered;
    state.counters["client_cpu_per_call_ms"] = 1000 * cpu / answered;
    state.counters["server_cpu_per_call_ms"] = 1000 * serverCpu / answered;
    state.counters["calls_per_s"] = answered / wall;
}
BENCHMARK(BM_ToolCallRoundTrips)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::core);
}
