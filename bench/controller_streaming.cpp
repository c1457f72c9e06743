// The conversation controller streaming long answers from the local demo
// service at full speed: main-thread CPU time per answer byte as the answer
// grows (the refresh work is bounded by the throttle, not by the number of
// deltas), and memory held after many finished answers.
#include "BenchMain.h"
#include "config/AppConfig.h"
#include "config/SettingsManager.h"
#include "conversation/ChatViewModel.h"
#include "demo/DemoService.h"
#include "platform/BackgroundActivity.h"
#include "platform/Haptics.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/NetworkPathSource.h"
#include "platform/SystemClock.h"
#include "streaming/ThinkingSummaryService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <fstream>
#include <time.h>

using namespace quorvel;

namespace {

// start and stop do nothing, so the configuration gets a network path source with no activity of
// its own.
class SilentPath final : public NetworkPathSource {
public:
    void start() override {}
    void stop() override {}
};

// Counts only the CPU time of the calling thread, so work done on other threads is left out of the
// figures.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The VmRSS value is in kB: for "VmRSS:   51200 kB", substr(6) leaves "   51200 kB", and stol
// skips the spaces and stops at the unit, giving 51200. Returns 0 when the file or the line is
// absent.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Members initialise in declaration order, so dir must stay above store, whose initialiser uses
// dir.filePath. config, settings and summary are made in the constructor body after
// service.start(), when baseUrl() is available.
struct Setup {
    demo::DemoService service;
    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath("p.json")};
    SystemClock clock;
    Haptics haptics;
    BackgroundActivity background;
    std::unique_ptr<AppConfig> config;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ThinkingSummaryService> summary;

    Setup()
    {
        service.start();
        config = std::make_unique<AppConfig>(store, std::make_unique<SilentPath>());
        config->setApiHost(QString::fromStdString(service.baseUrl()));
        config->setApiKey("sk-bench");
        settings = std::make_unique<SettingsManager>(store);
        settings->setMaxMessages(2);  // the question and the answer placeholder: requests stay small
        summary = std::make_unique<ThinkingSummaryService>(clock);
    }
    // Each call makes a fresh controller over the one shared config, settings, clock and store.
    // The environment holds raw pointers, so Setup must outlive every controller.
    std::unique_ptr<ChatViewModel> controller()
    {
        return std::make_unique<ChatViewModel>(ChatViewModel::Environment{
            config.get(), settings.get(), &clock, &haptics, &background, &store, summary.get()});
    }
};

// Pumps events for up to 120 s while the controller is loading, waiting at most 20 ms per round.
// On timeout it returns silently with loading still true.
void waitIdle(ChatViewModel& vm)
{
    QDeadlineTimer deadline(120000);
    while (vm.isLoading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

void BM_StreamLongAnswer(benchmark::State& state)
{
    Setup setup;
    const int kib = int(state.range(0));
    qint64 bytes = 0;
    double cpu = 0;
    for (auto _ : state) {
        auto vm = setup.controller();
        const double before = threadCpuSeconds();
        vm->sendMessage(QStringLiteral("#long %1 go").arg(kib));
        waitIdle(*vm);
        cpu += threadCpuSeconds() - before;
        // The answer's size is measured from the last message's UTF-8 content rather than taken
        // from the requested KiB.
        bytes += vm->messages().last().content.toUtf8().size();
    }
    state.counters["answer_KiB"] = double(bytes) / double(state.iterations()) / 1024.0;
    state.counters["main_cpu_ms"] = cpu * 1000.0 / double(state.iterations());
    // Totals over all iterations; for example, 0.05 s over two 256 KiB answers (524288 bytes)
    // gives about 95 ns per byte.
    state.counters["main_cpu_ns_per_byte"] = cpu * 1e9 / double(bytes);
}
BENCHMARK(BM_StreamLongAnswer)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MemoryAfter200Answers(benchmark::State& state)
{
    Setup setup;
    for (auto _ : state) {
        auto vm = setup.controller();
        // The reading is taken before the first send, so the growth includes everything the
        // process allocated during the 200 answers, not only the message text.
        const long before = residentKiB();
        for (int i = 0; i < 200; ++i) {
            vm->sendMessage(QStringLiteral("#long 4 answer %1").arg(i));
            waitIdle(*vm);
        }
        const long after = residentKiB();
        qint64 textBytes = 0;
        for (const auto& m : vm->messages())
            textBytes += m.content.toUtf8().size() + (m.thoughts ? m.thoughts->toUtf8().size() : 0);
        state.counters["text_KiB"] = double(textBytes) / 1024.0;
        state.counters["rss_growth_KiB"] = double(after - before);
        // Resident growth in bytes per byte of text held; for example, 2048 KiB of growth over 1
        // MiB of text gives 2.0.
        state.counters["growth_per_text"] = double(after - before) * 1024.0 / double(textBytes);
    }
}
BENCHMARK(BM_MemoryAfter200Answers)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::core);
}
