// fuzz-links: quorvel_streaming
// The streaming Markdown chunker on arbitrary answers cut at arbitrary places.
// After every piece and after finalize it must agree, result for result, with
// the plain statement of its rules that its unit tests use; chunks once
// completed never change, and their identifiers are distinct.
#include "streaming/StreamingMarkdownChunker.h"

#include "../tests/unit/streaming/ReferenceMarkdownChunker.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

// A clock that never moves: identifiers must stay distinct all the same.
class StoppedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(1735000000123LL, Qt::UTC); }
    qint64 monotonicMs() const override { return 0; }
    ScheduledTask schedule(std::chrono::milliseconds, QObject*, std::function<void()>) override { return {}; }
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The completed chunks with the time part of their identifiers dropped, as
// the plain rules name them.
QList<ContentChunk> withoutTimes(QList<ContentChunk> chunks)
{
    for (ContentChunk& c : chunks) {
        if (c.isComplete)
            c.id = c.id.section(u'_', 0, 1);
    }
    return chunks;
}

QList<ContentChunk> completedOf(const QList<ContentChunk>& chunks)
{
    QList<ContentChunk> out;
    for (const ContentChunk& c : chunks) {
        if (c.isComplete)
            out << c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte seeds the cut positions; the rest is the answer.
    unsigned seed = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    StoppedClock clock;
    StreamingMarkdownChunker chunker(clock);
    test::ReferenceMarkdownChunker reference;
    QList<ContentChunk> completed;
    auto compare = [&] {
        const QList<ContentChunk> chunks = chunker.getAllChunks();
        check(withoutTimes(chunks) == reference.getAllChunks());
        const QList<ContentChunk> nowCompleted = completedOf(chunks);
        check(nowCompleted.size() >= completed.size() && nowCompleted.first(completed.size()) == completed);
        completed = nowCompleted;
    };
    for (qsizetype at = 0; at < text.size();) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype n = std::min<qsizetype>(1 + qsizetype((seed >> 16) % 12), text.size() - at);
        const QString piece = text.mid(at, n);
        at += n;
        check(chunker.appendToken(piece) == reference.appendToken(piece));
        compare();
    }
    chunker.finalize();
    reference.finalize();
    compare();

    QSet<QString> ids;
    for (const ContentChunk& c : completed)
        ids.insert(c.id);
    check(ids.size() == completed.size());
    return 0;
}
