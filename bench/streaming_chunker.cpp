// Cutting streamed answers into Markdown blocks: cost per byte must stay flat
// as a block grows, whatever the block is.
#include "streaming/StreamingMarkdownChunker.h"
#include "streaming/ThinkingTextChunker.h"

#include "../tests/unit/streaming/ReferenceMarkdownChunker.h"

#include <QStringList>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

// Builds a fenced cpp block close to the given size: lines are added until the text reaches bytes
// minus 4, then the three-backtick fence closes it. With 100,000, the result ends within about one
// line's length of the target. The lines carry backticks and pipes inside the fence.
QString codeBlock(qsizetype bytes)
{
    QString s = QStringLiteral("Here is the code:\n\n```cpp\n");
    for (int i = 0; s.size() < bytes - 4; ++i)
        s += QStringLiteral("    total += values[%1] * weight(%1); // `step` | %1\n").arg(i);
    return s + QStringLiteral("```");
}

// Header plus alignment row, then the requested number of rows of about two hundred bytes each;
// the score column cycles through i % 97.
QString table(int rows)
{
    QString s = QStringLiteral("| id | name | score | note |\n|---:|:-----|:----:|------|\n");
    for (int i = 0; i < rows; ++i)
        s += QStringLiteral("| %1 | item number %1 with a longer descriptive name | %2 | a note that runs on for a "
                            "while, as table cells in real answers often do, to make each row about two hundred "
                            "bytes |\n")
                 .arg(i)
                 .arg(i % 97);
    return s;
}

// Appends sentences until the size is reached, so the result may run past it by one sentence and
// its breaks. There is a paragraph break after every fifth sentence and a two-item list after
// every 23rd.
QString prose(qsizetype bytes)
{
    QString s;
    for (int i = 0; s.size() < bytes; ++i) {
        s += QStringLiteral("This is sentence %1 of an ordinary answer, with **emphasis** and `code`. ").arg(i);
        if (i % 5 == 4)
            s += QStringLiteral("\n\n");
        if (i % 23 == 22)
            s += QStringLiteral("- a list item\n- another item\n\n");
    }
    return s;
}

// Slices into four-QChar pieces, the last one shorter when the size is not a multiple of four.
QStringList fourBytePieces(const QString& text)
{
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += 4)
        pieces << text.mid(at, 4);
    return pieces;
}

// The text is sliced once, outside the timed loop; each iteration starts a fresh chunker, so no
// state is carried between runs.
template <typename Chunker> void feed(benchmark::State& state, const QString& text)
{
    const QStringList pieces = fourBytePieces(text);
    for (auto _ : state) {
        Chunker chunker;
        for (const QString& piece : pieces)
            chunker.appendToken(piece);
        chunker.finalize();
        benchmark::DoNotOptimize(chunker.getAllChunks());
    }
    // Counts text.size() in QChar units, so the reported throughput is per character.
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_Chunker_CodeBlock(benchmark::State& state)
{
    feed<StreamingMarkdownChunker>(state, codeBlock(state.range(0)));
}
BENCHMARK(BM_Chunker_CodeBlock)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_Chunker_Table(benchmark::State& state)
{
    feed<StreamingMarkdownChunker>(state, table(int(state.range(0))));
}
BENCHMARK(BM_Chunker_Table)->Arg(500)->Arg(5'000)->Unit(benchmark::kMillisecond);

void BM_Chunker_Prose(benchmark::State& state)
{
    feed<StreamingMarkdownChunker>(state, prose(state.range(0)));
}
BENCHMARK(BM_Chunker_Prose)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A table of 5,000 rows is about 1 MB; 500 rows about 100 KB.
// The rules applied plainly, rescanning the whole buffer per piece: for
// contrast only, on blocks small enough to finish.
void BM_PlainRules_CodeBlock(benchmark::State& state)
{
    feed<test::ReferenceMarkdownChunker>(state, codeBlock(state.range(0)));
}
BENCHMARK(BM_PlainRules_CodeBlock)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ThinkingChunker_Prose(benchmark::State& state)
{
    feed<ThinkingTextChunker>(state, prose(state.range(0)));
}
BENCHMARK(BM_ThinkingChunker_Prose)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

// Uses the library's own main instead of runBenchmarks, so no Qt application object is created
// here.
BENCHMARK_MAIN();
