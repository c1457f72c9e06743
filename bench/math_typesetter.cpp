// The math typesetter: loading MathJax into the engine, typesetting a formula
// the first time (engine + drawing) and again (image cache), drawing alone,
// and the memory held after thousands of distinct formulas.
#include "BenchMain.h"
#include "math/MathEngine.h"
#include "math/MathSvgRenderer.h"
#include "math/MathTypesetter.h"

#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quorvel;

namespace {

// Typical answer formulas; %1 makes each one distinct.
const char* const templates[] = {
    R"(x_{%1}^2 + y^2 = z^2)",
    R"(\frac{a_{%1}}{b} + \sqrt{c^2 + d^2})",
    R"(\int_0^{%1} e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2})",
    R"(\sum_{k=1}^{n} k^{%1} \text{ for all } n \in \mathbb{N})",
    R"(\begin{pmatrix} %1 & 0 \\ 0 & 1 \end{pmatrix} \mathbf{v} = \lambda \mathbf{v})",
    R"(\lim_{h \to 0} \frac{f(x + h) - f(x)}{h} = f'(%1))",
};

QString formula(qint64 i)
{
    return QString::fromUtf8(templates[i % std::size(templates)]).arg(i);
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

MathEngine& loadedEngine()
{
    static MathEngine* engine = [] {
        auto* e = new MathEngine;
        e->load();
        return e;
    }();
    return *engine;
}

void BM_EngineLoad(benchmark::State& state)
{
    for (auto _ : state) {
        MathEngine engine;
        if (!engine.load())
            state.SkipWithError("the typesetter script did not load");
    }
}
BENCHMARK(BM_EngineLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// A formula never seen before: MathJax, then drawing at 2x.
void BM_TypesetCold(benchmark::State& state)
{
    MathEngine& engine = loadedEngine();
    qint64 i = 1000000;
    for (auto _ : state) {
        const MathSvg svg = engine.typeset(formula(i), i % 2 == 0);
        ++i;
        benchmark::DoNotOptimize(MathSvgRenderer::render(svg, 18, Qt::black, 2.0));
    }
}
BENCHMARK(BM_TypesetCold)->Unit(benchmark::kMillisecond);

// A formula the typesetter has drawn before: a cache look-up.
void BM_TypesetWarm(benchmark::State& state)
{
    MathTypesetter typesetter;
    const MathKey key{formula(7), true, 18, 0xff000000, 2.0};
    typesetter.request(key, &typesetter, [](const MathRendering&) {});
    typesetter.waitForIdle(60000);
    for (auto _ : state)
        benchmark::DoNotOptimize(typesetter.request(key, &typesetter, [](const MathRendering&) {}));
}
BENCHMARK(BM_TypesetWarm)->Unit(benchmark::kMicrosecond);

void BM_Draw(benchmark::State& state)
{
    const MathSvg svg = loadedEngine().typeset(formula(3), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(MathSvgRenderer::render(svg, 18, Qt::black, 2.0));
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond);

// Resident memory after 2,000 and after 3,000 distinct formulas through the
// typesetter: with the engine's state cleared after each formula and the
// caches bounded, the last 1,000 add little.
void BM_MemoryAfterDistinctFormulas(benchmark::State& state)
{
    for (auto _ : state) {
        const qint64 before = residentBytes();
        auto typesetter = std::make_unique<MathTypesetter>();
        qint64 after2000 = 0;
        for (int i = 0; i < 3000; ++i) {
            typesetter->request(MathKey{formula(i), i % 3 == 0, 16, 0xff000000, 2.0}, typesetter.get(),
                                [](const MathRendering&) {});
            if (i % 100 == 99)
                typesetter->waitForIdle(600000);
            if (i == 1999)
                after2000 = residentBytes();
        }
        typesetter->waitForIdle(600000);
        const qint64 after3000 = residentBytes();
        state.counters["rss_before_MB"] = double(before) / (1 << 20);
        state.counters["rss_after_2000_MB"] = double(after2000) / (1 << 20);
        state.counters["rss_after_3000_MB"] = double(after3000) / (1 << 20);
        state.counters["image_cache_MB"] = double(typesetter->cacheBytes()) / (1 << 20);
        state.counters["images_cached"] = typesetter->cacheCount();
    }
}
BENCHMARK(BM_MemoryAfterDistinctFormulas)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::gui);
}
