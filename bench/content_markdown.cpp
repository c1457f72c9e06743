// Drawing a long answer's Markdown: building the documents of its segments the
// first time (segmentation included) and again with the segments from the cache.
#include "BenchMain.h"
#include "content/ContentSegmenter.h"
#include "content/MarkdownRenderCache.h"
#include "markdown/MarkdownDocumentBuilder.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

// Sections are appended until the text reaches 48000 characters, so the result overshoots by up to
// one section.
QString sampleAnswer()
{
    QString out;
    int formula = 0;
    int section = 0;
    while (out.size() < 48000) {
        ++section;
        out += QStringLiteral("## Section %1\n\nThe quantity grows with the input, see "
                              "[%1](#cite-%1~https%3A%2F%2Fwww.example.org%2Fp%1~Paper), and **bold** and *em*.\n\n")
                   .arg(section);
        // formula grows by 2 per section, one inline and one display formula, so only the first 20
        // sections get this block: 40 formulas in all.
        if (formula < 40) {
            out += QStringLiteral("For every \\(n \\ge %1\\) we have\n\n\\[\\sum_{k=1}^{n} \\frac{1}{k^2} < "
                                  "\\frac{\\pi^2}{6}\\]\n\n")
                       .arg(section);
            formula += 2;
        }
        out += QStringLiteral("- first point with `inline code`\n- second point\n  - nested detail\n\n");
        if (section % 4 == 0)
            out += QStringLiteral("```python\ndef f(x):\n    # square it\n    return x * x + %1\n```\n\n").arg(section);
        // Tables appear in sections 8, 16, …, 40, which makes at most 5.
        if (section % 8 == 0 && section / 8 <= 5) {
            out += QStringLiteral("| Method | Cost |\n|:--|--:|\n");
            for (int r = 0; r < 6; ++r)
                out += QStringLiteral("| variant %1 | %2 |\n").arg(r).arg(r * 17);
            out += QStringLiteral("\n");
        }
        out += QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                              "incididunt ut labore et dolore magna aliqua.\n\n");
    }
    return out;
}

// Only markdown segments are built into documents; other kinds are skipped and their cost is not
// measured. Reading characterCount keeps each build from being optimised away.
void buildDocuments(const ContentSegments& segments, const MarkdownStyle& style)
{
    for (const ContentSegment& s : segments) {
        if (s.kind.kind != SegmentKind::Kind::markdown)
            continue;
        QTextDocument doc;
        MarkdownDocumentBuilder::build(doc, s.kind.text, style);
        benchmark::DoNotOptimize(doc.characterCount());
    }
}

void BM_DrawAnswerFirstTime(benchmark::State& state)
{
    const QString answer = sampleAnswer();
    MarkdownStyle style;
    for (auto _ : state) {
        // A fresh cache each iteration means every pass pays for the key, the segmentation, the
        // store and the build, with nothing reused.
        MarkdownRenderCache cache;
        const QString key = MarkdownRenderCache::key(answer);
        ContentSegments segments = ContentSegmenter::parseContent(answer);
        cache.set(segments, key);
        buildDocuments(segments, style);
    }
}
BENCHMARK(BM_DrawAnswerFirstTime)->Unit(benchmark::kMillisecond);

void BM_DrawAnswerFromCache(benchmark::State& state)
{
    const QString answer = sampleAnswer();
    MarkdownStyle style;
    MarkdownRenderCache cache;
    cache.set(ContentSegmenter::parseContent(answer), MarkdownRenderCache::key(answer));
    for (auto _ : state)
        buildDocuments(*cache.get(MarkdownRenderCache::key(answer)), style);
}
BENCHMARK(BM_DrawAnswerFromCache)->Unit(benchmark::kMillisecond);

void BM_StreamingFallbackWholeAnswer(benchmark::State& state)
{
    const QString answer = sampleAnswer();
    MarkdownStyle style;
    // The plain code theme is used, and the whole answer goes into one document with no
    // segmentation or cache.
    style.codeTheme = CodeHighlighter::Theme::plain;
    for (auto _ : state) {
        QTextDocument doc;
        MarkdownDocumentBuilder::build(doc, answer, style);
        benchmark::DoNotOptimize(doc.characterCount());
    }
}
BENCHMARK(BM_StreamingFallbackWholeAnswer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::gui);
}
