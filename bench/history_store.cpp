// The saved conversations with a long history: 1,000 conversations of 50
// messages (about 25 MB of text) imported once into a scratch store, then
// what start-up, a search keystroke, opening a conversation and storing an
// answer cost.
#include "BenchMain.h"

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

namespace {

constexpr int kConversations = 1000;
constexpr int kMessages = 50;

const char* const kWords[] = {
    "the",       "model",    "returns",    "a",         "table",       "of",        "values",   "for",       "each",
    "query",     "and",      "index",      "with",      "results",     "ordered",   "by",       "relevance", "while",
    "memory",    "stays",    "bounded",    "when",      "answers",     "grow",      "long",     "streaming", "keeps",
    "its",       "state",    "between",    "requests",  "so",          "that",      "search",   "finds",     "every",
    "word",      "café",     "naïve",      "résumé",    "function",    "parameter", "variable", "estimate",  "bound",
    "proof",     "lemma",    "theorem",    "example",   "consider",    "therefore", "because",  "however",   "data",
    "set",       "report",   "numbers",    "quarterly", "revenue",     "growth",    "customer", "support",   "ticket",
    "network",   "latency",  "throughput", "database",  "transaction", "commit",    "rollback", "schema",    "column",
    "row",       "key",      "compile",    "build",     "test",        "release",   "version",  "change",    "document",
    "paragraph", "sentence", "language",   "grammar",   "translate",   "recipe",    "flour",    "sugar",     "oven",
    "minutes",   "travel",   "train",      "station",   "ticket",      "museum",
};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

struct Random {
    quint32 state;
    quint32 next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

QString sentence(Random& r, int words)
{
    QString s;
    for (int i = 0; i < words; ++i) {
        QString w = QString::fromUtf8(kWords[r.next() % kWordCount]);
        if (i == 0)
            w[0] = w[0].toUpper();
        s += w;
        s += i + 1 < words ? QStringLiteral(" ") : QStringLiteral(". ");
    }
    return s;
}

// About 500 characters of Markdown: prose, and now and then a table, a
// formula, a list or code.
QString messageText(Random& r, int index)
{
    QString text = sentence(r, 12) + sentence(r, 9) + QStringLiteral("\n\n");
    switch (index % 6) {
    case 1:
        text += QStringLiteral("| Item | Value | Note |\n|:--|--:|:-:|\n| %1 | %2 | %3 |\n| %4 | %5 | ok |\n\n")
                    .arg(QString::fromUtf8(kWords[r.next() % kWordCount]))
                    .arg(r.next() % 1000)
                    .arg(QString::fromUtf8(kWords[r.next() % kWordCount]))
                    .arg(QString::fromUtf8(kWords[r.next() % kWordCount]))
                    .arg(r.next() % 1000);
        break;
    case 3: text += QStringLiteral("$$\\sum_{k=1}^{%1} \\frac{1}{k^2} < \\frac{\\pi^2}{6}$$\n\n").arg(index); break;
    case 4: text += QStringLiteral("- %1\n- %2\n\n").arg(sentence(r, 5), sentence(r, 6)); break;
    case 5: text += QStringLiteral("```python\ndef f(x):\n    return x * %1\n```\n\n").arg(index); break;
    default: break;
    }
    while (text.size() < 480)
        text += sentence(r, 8);
    return text;
}

ModelType model()
{
    return ModelType{QStringLiteral("gpt-4.1"), QStringLiteral("GPT-4.1"), QStringLiteral("GPT-4.1"),
                     QStringLiteral("sparkle"), true};
}

Chat conversation(int n, int messages)
{
    Random r{quint32(n) * 2654435761u + 7};
    const qint64 created = 1'700'000'000'000LL + qint64(n) * 3'600'000;
    QList<Message> list;
    list.reserve(messages);
    for (int i = 0; i < messages; ++i) {
        Message m;
        m.id = QStringLiteral("m%1-%2").arg(n).arg(i);
        m.role = i % 2 ? MessageRole::assistant : MessageRole::user;
        m.content = messageText(r, i);
        m.timestamp = QDateTime::fromMSecsSinceEpoch(created + i * 60'000, Qt::UTC);
        list.append(m);
    }
    return Chat::make(Chat::generateReverseId(created), sentence(r, 4).trimmed(), list,
                      QDateTime::fromMSecsSinceEpoch(created, Qt::UTC), model());
}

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
        QByteArray lines;
        for (int n = 0; n < kConversations; ++n) {
            const Chat c = conversation(n, kMessages);
            for (const Message& m : c.messages)
                textBytes += m.content.toUtf8().size();
            lines += QByteArray::fromStdString(Json(c).dump()) + '\n';
            if (n == kConversations / 2)
                conversation50 = c.id;
        }
        const Chat huge = conversation(kConversations, 1000);
        conversation1000 = huge.id;
        lines += QByteArray::fromStdString(Json(huge).dump()) + '\n';
        HistoryDatabase db(path);
        if (!db.open().ok())
            std::abort();
        QElapsedTimer timer;
        timer.start();
        const auto report = HistoryImport::run(db, lines);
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
