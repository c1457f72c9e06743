// Our Markdown document builder against Qt's own QTextDocument::setMarkdown on
// the same long answers (50 KB and 500 KB): building the document and laying
// it out at a phone's text width of 390 px, in the same font. Qt's reader
// draws code blocks without backgrounds or colouring, so it does less work
// per block than ours.
#include "BenchMain.h"
#include "markdown/MarkdownDocumentBuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>

#include "BenchSamples.h"

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

constexpr int kTextWidth = 390;

// Builds with `build`, then lays out; the phases' times go to the counters.
template <typename Build> void buildAndLayOut(benchmark::State& state, Build build)
{
    const QString answer = bench::longMarkdownAnswer(int(state.range(0)), true);
    const MarkdownStyle style;
    double buildSeconds = 0;
    double layoutSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QTextDocument document;
        document.setDefaultFont(style.bodyFont());
        document.setTextWidth(kTextWidth);
        build(document, answer, style);
        const qint64 built = clock.nsecsElapsed();
        const QSizeF size = document.documentLayout()->documentSize();
        layoutSeconds += double(clock.nsecsElapsed() - built) / 1e9;
        buildSeconds += double(built) / 1e9;
        if (size.height() < 100) {
            state.SkipWithError("the document is empty");
            return;
        }
        benchmark::DoNotOptimize(size);
    }
    state.counters["build_ms"] = buildSeconds * 1000 / double(state.iterations());
    state.counters["layout_ms"] = layoutSeconds * 1000 / double(state.iterations());
    state.counters["KB"] = double(answer.toUtf8().size()) / 1024;
}

void BM_OurBuilder(benchmark::State& state)
{
    buildAndLayOut(state, [](QTextDocument& document, const QString& answer, const MarkdownStyle& style) {
        MarkdownDocumentBuilder::build(document, answer, style);
    });
}
BENCHMARK(BM_OurBuilder)->ArgName("KB")->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtSetMarkdown(benchmark::State& state)
{
    buildAndLayOut(state, [](QTextDocument& document, const QString& answer, const MarkdownStyle&) {
        document.setMarkdown(answer, QTextDocument::MarkdownDialectGitHub);
    });
}
BENCHMARK(BM_QtSetMarkdown)->ArgName("KB")->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::gui);
}
