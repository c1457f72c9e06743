// Drawing a long answer through the QML message view, 390 px wide like a
// phone: creating the view, building and laying out its Markdown and drawing
// the first frame, after which the view's height is known. The cost per KB
// should not grow with the answer's length.
#include "BenchMain.h"
#include "content/MarkdownRenderCache.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include "BenchSamples.h"

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;

namespace {

constexpr int kWidth = 390;

class ViewBench {
public:
    ViewBench()
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window.resize(kWidth, 844);
        const QByteArray qml = "LaTeXMarkdownView { width: " + QByteArray::number(kWidth) + " }";
        m_component.setData("import QtQuick\nimport Quorvel\n" + qml, QUrl(QStringLiteral("qrc:/bench/View.qml")));
    }

    // Creates the view with its text, as the message list does, and draws a
    // frame; returns the view, whose height is then known.
    std::unique_ptr<QQuickItem> show(const QString& content, bool streaming)
    {
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(
            m_component.createWithInitialProperties({{"content", content}, {"isStreaming", streaming}})));
        if (!view)
            return view;
        view->setParentItem(m_window.contentItem());
        drawFrame();
        return view;
    }

    void drawFrame() { benchmark::DoNotOptimize(m_window.grabWindow()); }

    QString errors() const { return m_component.errorString(); }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QQmlComponent m_component{&m_engine};
};

void reportPerKilobyte(benchmark::State& state, int kilobytes)
{
    state.counters["KB"] = kilobytes;
    state.counters["per_KB"] =
        benchmark::Counter(kilobytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A finished answer shown for the first time: segmented, built, laid out, drawn.
void BM_DrawFinalAnswer(benchmark::State& state)
{
    const int kilobytes = int(state.range(0));
    const QString answer = bench::longMarkdownAnswer(kilobytes, false);
    ViewBench bench;
    for (auto _ : state) {
        MarkdownRenderCache::shared().clear();
        auto view = bench.show(answer, false);
        if (!view || view->height() < kilobytes) {
            state.SkipWithError(("the view was not drawn: " + bench.errors()).toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(view->height());
        // Taking the old view's nodes out of the scene is left out: the
        // software renderer used offscreen does that in more than linear time.
        state.PauseTiming();
        view.reset();
        bench.drawFrame();
        state.ResumeTiming();
    }
    reportPerKilobyte(state, kilobytes);
}
BENCHMARK(BM_DrawFinalAnswer)->ArgName("KB")->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// One refresh of a streaming answer of that length: the whole text is built
// into the view's document again and laid out, so the view's height is known,
// then optionally drawn. Drawing replaces every text node of the view; the
// software renderer used offscreen grows its dirty region node by node there,
// which costs more than linear time on long answers.
void BM_StreamingRefresh(benchmark::State& state)
{
    const int kilobytes = int(state.range(0));
    const bool drawn = state.range(1) != 0;
    const QString texts[] = {bench::longMarkdownAnswer(kilobytes, false), bench::longMarkdownAnswer(kilobytes, false) + QStringLiteral("More")};
    ViewBench bench;
    auto view = bench.show(texts[0], true);
    if (!view) {
        state.SkipWithError(("the view was not made: " + bench.errors()).toStdString().c_str());
        return;
    }
    int next = 1;
    for (auto _ : state) {
        view->setProperty("content", texts[next]);
        next = 1 - next;
        if (drawn)
            bench.drawFrame();
        benchmark::DoNotOptimize(view->implicitHeight());
    }
    reportPerKilobyte(state, kilobytes);
}
BENCHMARK(BM_StreamingRefresh)
    ->ArgsProduct({{50, 500}, {0, 1}})
    ->ArgNames({"KB", "drawn"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::quick);
}
