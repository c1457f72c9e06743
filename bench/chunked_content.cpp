// A long answer streaming into the chunked answer view, 390 px wide like a
// phone: one refresh should rebuild and lay out only the chunk being written,
// however many completed chunks lie above it. The view starts with a given
// number of completed chunks; each iteration is one refresh (six more pieces,
// about 40 characters), then a frame of the offscreen scene, scrolled to the end of
// the answer as the message list keeps it while streaming.
//
// Counters per refresh: Markdown documents built, text layouts run (a view
// made during the refresh counts as one), chunks added, and the time spent
// updating the view and drawing the frame.
#include "BenchMain.h"
#include "listmodels/MessageListModel.h"
#include "markdown/MarkdownDocument.h"
#include "streaming/StreamingMarkdownChunker.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSet>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;

namespace {

constexpr int kWidth = 390;
constexpr int kHeight = 844;
constexpr int kBlocks = 270;
constexpr int kTokensPerRefresh = 6;

// Paragraphs with spans, some lists, a code block every tenth block and a
// table now and then.
QString longAnswer()
{
    QString out;
    for (int i = 0; i < kBlocks; ++i) {
        if (i % 10 == 3)
            out += QStringLiteral("```python\ndef step_%1(values):\n    # keep the even ones\n"
                                  "    return [v * 2 for v in values if v % 2 == 0]\n```\n\n")
                       .arg(i);
        else if (i % 25 == 7)
            out += QStringLiteral("| step | cost |\n|---|---|\n| first | %1 ms |\n| second | %2 ms |\n\n")
                       .arg(i)
                       .arg(2 * i);
        else if (i % 7 == 5)
            out += QStringLiteral("- one detail of block %1\n- another detail, long enough to wrap on a phone "
                                  "screen\n- the last one\n\n")
                       .arg(i);
        else
            out += QStringLiteral("Block %1 explains one more point. It has **strong** and *emphasised* words, "
                                  "`inline code` and a [link](https://www.example.org/%1), and it runs long "
                                  "enough to wrap over several lines.\n\n")
                       .arg(i);
    }
    return out;
}

// Pieces as a model sends them: a word with the space after it, and each run
// of line breaks on its own, so blocks complete at the end of a piece.
QStringList tokens(const QString& text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool lineBreak = text[i] == u'\n';
        const bool endsPiece = lineBreak ? (i + 1 == text.size() || text[i + 1] != u'\n')
                                         : (text[i] == u' ' || i + 1 == text.size() || text[i + 1] == u'\n');
        if (endsPiece) {
            out << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    return out;
}

qsizetype completedCount(const QList<ContentChunk>& chunks)
{
    qsizetype n = 0;
    for (const ContentChunk& c : chunks)
        n += c.isComplete ? 1 : 0;
    return n;
}

// Counts Markdown builds and text layouts in the view's tree. Items made
// since the last look are counted as one build and one layout each (they ran
// before they could be watched) and are watched from then on.
class Watcher {
public:
    void look(QQuickItem* item)
    {
        for (QQuickItem* child : item->childItems())
            look(child);
        if (auto* doc = item->findChild<MarkdownDocument*>(QString(), Qt::FindDirectChildrenOnly))
            watchBuilds(doc);
        const QVariant textDocument = item->property("textDocument");
        if (auto* quickDoc = textDocument.value<QQuickTextDocument*>())
            watchLayouts(quickDoc->textDocument());
    }

    int builds = 0;
    int layouts = 0;

private:
    void watchBuilds(MarkdownDocument* doc)
    {
        if (m_docs.contains(doc))
            return;
        m_docs.insert(doc);
        builds += doc->buildCount();
        QObject::connect(doc, &MarkdownDocument::built, &m_context, [this] { ++builds; });
        QObject::connect(doc, &QObject::destroyed, &m_context, [this, doc] { m_docs.remove(doc); });
    }

    void watchLayouts(QTextDocument* doc)
    {
        if (!doc || m_layouts.contains(doc))
            return;
        m_layouts.insert(doc);
        ++layouts;
        // Clearing a document before a build lays out the empty document too;
        // only layouts of text count.
        QObject::connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, &m_context, [this, doc] {
            if (!doc->isEmpty())
                ++layouts;
        });
        QObject::connect(doc, &QObject::destroyed, &m_context, [this, doc] { m_layouts.remove(doc); });
    }

    QSet<MarkdownDocument*> m_docs;
    QSet<QTextDocument*> m_layouts;
    // Declared last, so its connections go before the sets they write to.
    QObject m_context;
};

class StreamBench {
public:
    StreamBench()
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window.resize(kWidth, kHeight);
        m_component.setData("import QtQuick\nimport Quorvel\nChunkedContentView { width: " +
                                QByteArray::number(kWidth) + "; isStreaming: true }",
                            QUrl(QStringLiteral("qrc:/bench/Chunked.qml")));
    }

    // Streams the answer until `completed` chunks are done and shows them.
    bool start(qsizetype completed)
    {
        while (completedCount(m_chunker.getAllChunks()) < completed && feed()) {
        }
        m_view.reset(qobject_cast<QQuickItem*>(
            m_component.createWithInitialProperties({{"chunks", MessageListModel::chunksToVariant(m_chunker.getAllChunks())}})));
        if (!m_view)
            return false;
        m_view->setParentItem(m_window.contentItem());
        drawFrame();
        m_watcher.look(m_view.get());
        return true;
    }

    // The next refresh's chunks, or nothing once the answer has all arrived.
    std::optional<QVariantList> nextRefresh()
    {
        for (int i = 0; i < kTokensPerRefresh; ++i)
            if (!feed())
                return std::nullopt;
        return MessageListModel::chunksToVariant(m_chunker.getAllChunks());
    }

    void show(const QVariantList& chunks) { m_view->setProperty("chunks", chunks); }

    void drawFrame()
    {
        // Scrolled to the end of the answer, where the working chunk is.
        m_view->setY(std::min(0.0, kHeight - m_view->implicitHeight()));
        benchmark::DoNotOptimize(m_window.grabWindow());
    }

    Watcher& watcher() { return m_watcher; }
    QQuickItem* view() const { return m_view.get(); }
    QString errors() const { return m_component.errorString(); }

private:
    bool feed()
    {
        if (m_at >= m_tokens.size())
            return false;
        m_chunker.appendToken(m_tokens[m_at++]);
        return true;
    }

    QStringList m_tokens = tokens(longAnswer());
    qsizetype m_at = 0;
    StreamingMarkdownChunker m_chunker;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QQmlComponent m_component{&m_engine};
    std::unique_ptr<QQuickItem> m_view;
    Watcher m_watcher;
};

void BM_StreamingRefresh(benchmark::State& state)
{
    const qsizetype completed = state.range(0);
    StreamBench bench;
    if (!bench.start(completed)) {
        state.SkipWithError(("the view was not made: " + bench.errors()).toStdString().c_str());
        return;
    }
    const int buildsAtStart = bench.watcher().builds;
    const int layoutsAtStart = bench.watcher().layouts;
    int refreshes = 0;
    int maxLayouts = 0;
    int maxLayoutsAddingNone = 0;
    int chunksAdded = 0;
    double updateMs = 0;
    double frameMs = 0;
    int count = bench.view()->property("count").toInt();
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        const std::optional<QVariantList> chunks = bench.nextRefresh();
        if (!chunks) {
            state.SkipWithError("the answer ran out: raise kBlocks");
            break;
        }
        Watcher& watcher = bench.watcher();
        const int layoutsBefore = watcher.layouts;
        state.ResumeTiming();

        clock.start();
        bench.show(*chunks);
        updateMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        bench.drawFrame();
        frameMs += clock.nsecsElapsed() / 1e6;

        state.PauseTiming();
        watcher.look(bench.view());
        const int layouts = watcher.layouts - layoutsBefore;
        maxLayouts = std::max(maxLayouts, layouts);
        const int nowCount = bench.view()->property("count").toInt();
        if (nowCount == count)
            maxLayoutsAddingNone = std::max(maxLayoutsAddingNone, layouts);
        chunksAdded += std::max(0, nowCount - count);
        count = nowCount;
        ++refreshes;
        state.ResumeTiming();
    }
    if (refreshes == 0)
        return;
    const Watcher& watcher = bench.watcher();
    state.counters["completed_at_start"] = double(completed);
    state.counters["builds_per_refresh"] = double(watcher.builds - buildsAtStart) / refreshes;
    state.counters["layouts_per_refresh"] = double(watcher.layouts - layoutsAtStart) / refreshes;
    state.counters["max_layouts_in_a_refresh"] = maxLayouts;
    // The goal: a refresh that completes no chunk lays out one text at most.
    state.counters["max_layouts_adding_no_chunk"] = maxLayoutsAddingNone;
    state.counters["chunks_added_per_refresh"] = double(chunksAdded) / refreshes;
    state.counters["update_ms"] = updateMs / refreshes;
    state.counters["frame_ms"] = frameMs / refreshes;
}
BENCHMARK(BM_StreamingRefresh)
    ->ArgName("completed")
    ->Arg(0)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::quick);
}
