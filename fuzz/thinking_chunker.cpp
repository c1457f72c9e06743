// fuzz-links: quorvel_streaming
// The reasoning chunker on arbitrary text cut at arbitrary places: the cuts
// change nothing, chunks once completed never change, and finalize completes
// exactly the pending text that is not blank.
#include "streaming/ThinkingTextChunker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte seeds the cut positions; the rest is the reasoning text.
    unsigned seed = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    ThinkingTextChunker whole;
    whole.appendToken(text);

    ThinkingTextChunker cut;
    QList<ThinkingChunk> completed;
    for (qsizetype at = 0; at < text.size();) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype n = std::min<qsizetype>(1 + qsizetype((seed >> 16) % 7), text.size() - at);
        cut.appendToken(text.mid(at, n));
        at += n;
        QList<ThinkingChunk> chunks = cut.getAllChunks();
        if (!chunks.isEmpty() && !chunks.last().isComplete)
            chunks.removeLast();
        check(chunks.size() >= completed.size() && chunks.first(completed.size()) == completed);
        completed = chunks;
    }
    const QList<ThinkingChunk> before = cut.getAllChunks();
    check(before == whole.getAllChunks());
    for (const ThinkingChunk& c : before)
        check(c.isComplete ? !c.content.trimmed().isEmpty() && !c.content.contains(QLatin1String("\n\n"))
                           : &c == &before.last());

    cut.finalize();
    const QList<ThinkingChunk> after = cut.getAllChunks();
    const bool pendingCounts =
        !before.isEmpty() && !before.last().isComplete && !before.last().content.trimmed().isEmpty();
    check(after.size() == completed.size() + (pendingCounts ? 1 : 0));
    check(after.first(completed.size()) == completed);
    if (pendingCounts)
        check(after.last().isComplete && after.last().content == before.last().content);
    cut.finalize();
    check(cut.getAllChunks() == after);
    return 0;
}
