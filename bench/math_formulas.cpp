// The math engine on a fixed set of formulas (bench/compare/formulas.txt, or
// the file QUORVEL_BENCH_FORMULAS names): loading MathJax into the engine,
// then, after one warm-up pass over every formula, each formula's time from
// TeX to finished SVG, on the clock and in CPU time. bench/compare runs
// MathJax in Node on the same file.
#include "BenchMain.h"
#include "math/MathEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <time.h>
#include <vector>

using namespace quorvel;

namespace {

// CPU time of this thread, which runs the engine: unlike the clock, not
// stretched by whatever else the machine runs.
double threadCpuMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Formula {
    QString latex;
    bool display = false;
};

// One formula a line: "d" (display) or "i" (inline), a tab, the TeX; lines
// starting with "#" are comments.
std::vector<Formula> readFormulas()
{
    QString path = qEnvironmentVariable("QUORVEL_BENCH_FORMULAS");
    if (path.isEmpty())
        path = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("compare/formulas.txt"));
    QFile file(path);
    std::vector<Formula> formulas;
    if (!file.open(QIODevice::ReadOnly))
        return formulas;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.size() > 2 && !line.startsWith(QLatin1Char('#')))
            formulas.push_back({line.mid(2), line.startsWith(QLatin1Char('d'))});
    }
    return formulas;
}

void BM_FormulaSet(benchmark::State& state)
{
    const std::vector<Formula> formulas = readFormulas();
    if (formulas.empty()) {
        state.SkipWithError("no formulas to typeset (QUORVEL_BENCH_FORMULAS)");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        MathEngine engine;
        if (!engine.load() || engine.typeset(QStringLiteral("x"), false).failed()) {
            state.SkipWithError("the typesetter script did not load");
            return;
        }
        const double loadMs = double(clock.nsecsElapsed()) / 1e6;
        int errors = 0;
        for (const Formula& f : formulas)
            errors += engine.typeset(f.latex, f.display).failed();
        std::vector<double> times;
        std::vector<double> cpuTimes;
        for (const Formula& f : formulas) {
            const double cpuBefore = threadCpuMilliseconds();
            clock.restart();
            benchmark::DoNotOptimize(engine.typeset(f.latex, f.display));
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpuTimes.push_back(threadCpuMilliseconds() - cpuBefore);
        }
        double total = 0;
        for (double t : times)
            total += t;
        std::sort(times.begin(), times.end());
        std::sort(cpuTimes.begin(), cpuTimes.end());
        state.counters["median_cpu_ms"] = cpuTimes[cpuTimes.size() / 2];
        state.counters["formulas"] = double(formulas.size());
        state.counters["errors"] = errors;
        state.counters["load_ms"] = loadMs;
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p90_ms"] = times[times.size() * 9 / 10];
        state.counters["total_ms"] = total;
    }
}
BENCHMARK(BM_FormulaSet)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::gui);
}
