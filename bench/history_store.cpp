// The saved conversations with a long history: 1,000 conversations of 50
// messages (about 25 MB of text) imported once into a scratch store, then
// what start-up, a search keystroke, opening a conversation and storing an
// answer cost.
#include "BenchMain.h"
#include "HistorySamples.h"

#include "history/HistoryDatabase.h"
#include "history/HistoryImport.h"
#include "history/HistorySearchQuery.h"
#include "history/HistoryStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace quorvel;
using namespace quorvel::bench::history;

namespace {

// The store, made once for every benchmark of the run.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    qint64 textBytes = 0;
    double importSeconds = 0;
    QString conversation50;
    QString conversation1000;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("history.sqlite3"));
        const SavedHistory h = savedHistory();
        textBytes = h.textBytes;
        conversation50 = h.conversation50;
        conversation1000 = h.conversation1000;
        HistoryDatabase db(path);
        if (!db.open().ok())
            std::abort();
        QElapsedTimer timer;
        timer.start();
        const auto report = HistoryImport::run(db, h.lines);
        importSeconds = double(timer.nsecsElapsed()) / 1e9;
        if (report.imported != kConversations + 1)
            std::abort();
    }

    static Fixture& get()
    {
        static Fixture f;
        return f;
    }
};

void addStoreCounters(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    state.counters["conversations"] = kConversations + 1;
    state.counters["text_MB"] = double(f.textBytes) / 1e6;
    state.counters["file_MB"] = double(QFileInfo(f.path).size()) / 1e6;
}

// What start-up waits for, on the store's thread: open with the structure
// check, then the list rows.
void BM_History_OpenCheckAndList(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    qsizetype rows = 0;
    for (auto _ : state) {
        HistoryDatabase db(f.path);
        if (!db.open().ok())
            state.SkipWithError("open failed");
        rows = db.listRows().value().size();
    }
    state.counters["rows"] = double(rows);
    addStoreCounters(state);
    state.counters["import_s"] = f.importSeconds;
}
BENCHMARK(BM_History_OpenCheckAndList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_History_ListRows(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    HistoryDatabase db(f.path);
    db.open();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.listRows());
}
BENCHMARK(BM_History_ListRows)->Unit(benchmark::kMillisecond);

// One keystroke of the search field: the query so far, to ranked hits with
// their snippets (at most 100).
void BM_History_SearchKeystroke(benchmark::State& state, const char* typed)
{
    Fixture& f = Fixture::get();
    HistoryDatabase db(f.path);
    db.open();
    qsizetype hits = 0;
    for (auto _ : state) {
        const auto result = db.search(QString::fromUtf8(typed));
        hits = result.ok() ? result.value().size() : -1;
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK_CAPTURE(BM_History_SearchKeystroke, t, "t")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_History_SearchKeystroke, ta, "ta")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_History_SearchKeystroke, tab, "tab")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_History_SearchKeystroke, table, "table")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_History_SearchKeystroke, cafe, "CAFE")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_History_SearchKeystroke, two_words, "quarterly rev")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_History_SearchKeystroke, nothing, "zzzz")->Unit(benchmark::kMillisecond);

// The snippet of a hit whose words are in its title only: the whole text
// of a 50-message conversation read for a match that is not there.
void BM_History_SnippetWithoutMatch(benchmark::State& state)
{
    const HistorySearchQuery query(QStringLiteral("zzz"));
    QString text;
    for (const Message& m : conversation(3, kMessages).messages)
        text += m.content + QStringLiteral("\n\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(query.snippet(text));
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_History_SnippetWithoutMatch)->Unit(benchmark::kMicrosecond);

// Opening a conversation: its record read, decoded and settled.
void BM_History_Load(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    HistoryDatabase db(f.path);
    db.open();
    const QString id = state.range(0) == 50 ? f.conversation50 : f.conversation1000;
    for (auto _ : state) {
        auto chat = db.load(id);
        if (!chat.ok() || chat.value().messages.size() != state.range(0))
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_History_Load)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);

// What storing an answer costs the main thread: handing the record over.
void BM_History_SaveMainThread(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.sqlite3")));
    const Chat chat = conversation(0, kMessages);
    store.flush();
    for (auto _ : state)
        store.save(chat);
    store.flush();
    (void)f;
}
BENCHMARK(BM_History_SaveMainThread)->Unit(benchmark::kMicrosecond);

// The write itself, on the store's thread: one transaction with its index rows.
void BM_History_SaveOnWorker(benchmark::State& state)
{
    QTemporaryDir dir;
    HistoryDatabase db(dir.filePath(QStringLiteral("history.sqlite3")));
    db.open();
    Chat chat = conversation(1, kMessages);
    int n = 0;
    for (auto _ : state) {
        chat.messages.last().content = QStringLiteral("answer %1").arg(++n);
        if (db.save(chat))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_History_SaveOnWorker)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::core);
}
