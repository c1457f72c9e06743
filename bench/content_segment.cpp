// Segmenting a long answer: the cost paid once per distinct final text, and
// what a cache hit costs instead.
#include "content/CitationLinks.h"
#include "content/ContentSegmenter.h"
#include "content/MarkdownRenderCache.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

// About 50 KB of answer text with 40 formulas (half display, half inline),
// 5 tables, code blocks, lists and citation links.
QString sampleAnswer()
{
    QString out;
    int formula = 0;
    int section = 0;
    // Sections are appended until the text reaches 48000 characters, with formula blocks only
    // while formula < 40, that is in the first 20 sections.
    while (out.size() < 48000) {
        ++section;
        out += QStringLiteral("## Section %1\n\n").arg(section);
        out += QStringLiteral("The quantity of interest grows with the input, and the estimate below follows from "
                              "the usual argument [%1](#cite-%1~https%3A%2F%2Fwww.example.org%2Fpaper%1~Paper). "
                              "We keep the constants explicit so that the bound can be checked by hand.\n\n")
                   .arg(section);
        if (formula < 40) {
            out += QStringLiteral("For every \\(n \\ge %1\\) we have\n\n\\[\n\\sum_{k=1}^{n} \\frac{1}{k^2} < "
                                  "\\frac{\\pi^2}{6} - \\frac{1}{n+%1}\n\\]\n\n")
                       .arg(section);
            formula += 2;
        }
        out += QStringLiteral("- first point with `inline code` and **bold** text\n- second point\n  - nested "
                              "detail\n\n");
        if (section % 4 == 0) {
            out += QStringLiteral("```python\ndef f(x):\n    # square it\n    return x * x + %1\n```\n\n").arg(section);
        }
        if (section % 8 == 0 && section / 8 <= 5) {
            out += QStringLiteral("| Method | Cost | Notes |\n|:--|--:|:-:|\n");
            for (int r = 0; r < 6; ++r)
                out += QStringLiteral("| variant %1 | %2 | works for \\(x > %1\\) |\n").arg(r).arg(r * 17);
            out += QStringLiteral("\n");
        }
        out += QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                              "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
                              "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.\n\n");
    }
    return out;
}

void BM_SegmentAnswer(benchmark::State& state)
{
    const QString answer = sampleAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentSegmenter::parseContent(answer));
    // QString stores UTF-16 code units of 2 bytes each, so 48000 characters count as 96000 bytes
    // per iteration.
    state.SetBytesProcessed(state.iterations() * answer.size() * 2);
    int formulas = 0;
    int tables = 0;
    // The counters come from one extra parse outside the timed loop, and adding each bool counts 0
    // or 1.
    const ContentSegments segments = ContentSegmenter::parseContent(answer);
    for (const ContentSegment& s : segments) {
        formulas += s.kind.kind == SegmentKind::Kind::latex;
        tables += s.kind.kind == SegmentKind::Kind::table;
    }
    state.counters["segments"] = double(segments.size());
    state.counters["formulas"] = formulas;
    state.counters["tables"] = tables;
    state.counters["chars"] = double(answer.size());
}
BENCHMARK(BM_SegmentAnswer)->Unit(benchmark::kMillisecond);

void BM_SegmentsFromCache(benchmark::State& state)
{
    const QString answer = sampleAnswer();
    MarkdownRenderCache cache;
    cache.set(ContentSegmenter::parseContent(answer), MarkdownRenderCache::key(answer));
    // Each iteration pays for MarkdownRenderCache::key over the full answer as well as the lookup.
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.get(MarkdownRenderCache::key(answer)));
}
BENCHMARK(BM_SegmentsFromCache)->Unit(benchmark::kMicrosecond);

void BM_StripCitations(benchmark::State& state)
{
    const QString answer = sampleAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(CitationLinks::stripCitations(answer));
}
BENCHMARK(BM_StripCitations)->Unit(benchmark::kMicrosecond);

void BM_SegmentTenThousandFormulas(benchmark::State& state)
{
    // "\(x\)" is 5 characters, so the text is 50000 characters holding 10000 inline formulas.
    const QString text = QString("\\(x\\)").repeated(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentSegmenter::parseContent(text));
}
BENCHMARK(BM_SegmentTenThousandFormulas)->Unit(benchmark::kMillisecond);

void BM_SegmentUnclosedDelimiters(benchmark::State& state)
{
    // Each 10-character group opens an inline formula, a display formula and a code fence. Their
    // closers appear only once, at the very end, so 4900 groups give 49005 characters in which a
    // forward search from every opener would cover almost the whole text.
    const QString text = QString("\\( \\[ ``` ").repeated(4900) + "\\) \\]";
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentSegmenter::parseContent(text));
}
BENCHMARK(BM_SegmentUnclosedDelimiters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
