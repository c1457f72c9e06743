// Citation markers are converted over the whole answer on every screen
// refresh (about every 33 ms), so one conversion must take a small part of that.
#include "conversation/CitationProcessor.h"

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

QList<WebSearchSource> makeSources(int count)
{
    QList<WebSearchSource> sources;
    for (int i = 1; i <= count; ++i)
        sources.append({QStringLiteral("id%1").arg(i), QStringLiteral("Source (number %1) ~ title").arg(i),
                        QStringLiteral("https://example.com/articles/%1?ref=(a)|b").arg(i)});
    return sources;
}

// About 200 KB of prose with 50 markers spread through it.
QString answerWithMarkers(qsizetype bytes, int markers)
{
    QString s;
    // Callers must pass at least one marker, because this divides by it; with 200,000 characters
    // and 50 markers, one marker follows every 4,000 characters.
    const qsizetype every = bytes / markers;
    int placed = 0;
    // The text stops growing at the first sentence that reaches `bytes`, so it ends slightly
    // longer than asked.
    for (int i = 0; s.size() < bytes; ++i) {
        s += QStringLiteral("Sentence %1 of a long answer that cites its sources now and then. ").arg(i);
        // A marker goes after the first sentence that takes the length past the next multiple of
        // `every`, e.g. past 4,000, then 8,000; at most one per sentence.
        if (placed < markers && s.size() >= (placed + 1) * every) {
            ++placed;
            s += QStringLiteral(u"【%1†source】 ").arg(placed);
        }
    }
    return s;
}

void BM_Citations_200KB_50Markers(benchmark::State& state)
{
    const QString text = answerWithMarkers(200'000, 50);
    const auto sources = makeSources(50);
    for (auto _ : state)
        benchmark::DoNotOptimize(CitationProcessor::processCitationMarkers(text, sources));
    // QString holds UTF-16 code units of two bytes each, so the character count is doubled to give
    // bytes.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_Citations_200KB_50Markers)->Unit(benchmark::kMicrosecond);

void BM_Citations_200KB_NoMarkers(benchmark::State& state)
{
    // One marker is asked for because zero would divide by zero; replacing its opening bracket
    // leaves no 【 in the text.
    const QString text = answerWithMarkers(200'000, 0 + 1).replace(QStringLiteral(u"【"), QStringLiteral("["));
    const auto sources = makeSources(50);
    for (auto _ : state)
        benchmark::DoNotOptimize(CitationProcessor::processCitationMarkers(text, sources));
}
BENCHMARK(BM_Citations_200KB_NoMarkers)->Unit(benchmark::kMicrosecond);

// Unbalanced brackets: 100,000 markers that never close.
void BM_Citations_200KB_Unclosed(benchmark::State& state)
{
    QString text;
    while (text.size() < 200'000)
        text += QStringLiteral(u"【1");
    const auto sources = makeSources(50);
    for (auto _ : state)
        benchmark::DoNotOptimize(CitationProcessor::processCitationMarkers(text, sources));
}
BENCHMARK(BM_Citations_200KB_Unclosed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
