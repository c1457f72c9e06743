// The saved history in the app, with 1,000 saved conversations of 50
// messages (about 25 MB of text, HistorySamples.h) and one of 1,000:
//
// - start-up: `quorvel --demo` offscreen, from launch to its first frame
//   saved (the screenshot aid with no delay), whole process, with saving on
//   and that history beside it, against an empty start with saving off; and
//   each one's resident memory two seconds after launch;
// - on the chat screen in this process (ChatContainer with a real
//   controller, keeper and store, frames drawn as the screen benches draw
//   them):
//   - restore: from the keeper attached to the first frame with every saved
//     row in the conversation list, and the memory that list adds;
//   - opening a conversation not read yet, of 50 and of 1,000 messages, to
//     its first complete frame (its messages laid out, their formulas
//     typeset anew);
//   - a search keystroke to the frame that shows its results;
//   - what storing an answer costs the main thread (the write runs on the
//     store's thread).
#include "BenchMain.h"
#include "BenchScreen.h"
#include "HistorySamples.h"
#include "UiRegistration.h"
#include "conversation/ChatHistoryKeeper.h"
#include "history/HistoryStore.h"
#include "math/MathTypesetter.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"
#include "support/DemoControllerEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;
using namespace quorvel::bench::history;

namespace {

double residentMegabytes(const QString& statusFile = QStringLiteral("/proc/self/status"))
{
    QFile status(statusFile);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double elapsedMs(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

void reportSpread(benchmark::State& state, std::vector<double> ms, const std::string& name)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[name + "_median_ms"] = ms[ms.size() / 2];
    state.counters[name + "_max_ms"] = ms.back();
}

// The saved history, written once per run: the app's demo store in a data
// folder of its own (for the whole-process benches) and a copy for this
// process.
struct Fixture {
    QTemporaryDir dir;
    SavedHistory history = savedHistory();
    QString savedHome = dir.filePath(QStringLiteral("saved"));
    QString emptyHome = dir.filePath(QStringLiteral("empty"));
    QString inProcessStore = dir.filePath(QStringLiteral("history.sqlite3"));
    bool ready = false;

    Fixture()
    {
        QDir().mkpath(savedHome + QStringLiteral("/config/quorvel"));
        QDir().mkpath(emptyHome + QStringLiteral("/config"));
        QFile preferences(savedHome + QStringLiteral("/config/quorvel/demo-preferences.json"));
        ready = preferences.open(QIODevice::WriteOnly) && preferences.write("{\"saveHistory\": true}\n") > 0;
        preferences.close();
        ready = ready && writeSavedHistory(savedHome + QStringLiteral("/data/quorvel/demo-history.sqlite3"), history) &&
                QFile::copy(savedHome + QStringLiteral("/data/quorvel/demo-history.sqlite3"), inProcessStore);
    }

    static Fixture& get()
    {
        static Fixture f;
        return f;
    }
};

QProcessEnvironment appEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    return environment;
}

void startup(benchmark::State& state, bool saved)
{
    Fixture& f = Fixture::get();
    if (!f.ready) {
        state.SkipWithError("the saved history could not be written");
        return;
    }
    QProcessEnvironment environment = appEnvironment(saved ? f.savedHome : f.emptyHome);
    environment.insert(QStringLiteral("QUORVEL_SCREENSHOT_DELAY_MS"), QStringLiteral("1"));
    const QString picture = f.dir.filePath(QStringLiteral("first.png"));
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(QUORVEL_APP), {QStringLiteral("--demo"), QStringLiteral("--screenshot"), picture});
        if (!app.waitForFinished(30000) || app.exitCode() != 0) {
            state.SkipWithError("the app did not draw its first frame");
            return;
        }
    }
}

void BM_StartupToFirstFrame_Empty(benchmark::State& state)
{
    startup(state, false);
}
BENCHMARK(BM_StartupToFirstFrame_Empty)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_StartupToFirstFrame_Saved1000(benchmark::State& state)
{
    startup(state, true);
}
BENCHMARK(BM_StartupToFirstFrame_Saved1000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole app's resident memory once it has settled with its list.
void BM_AppMemory(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    double rss[2] = {0, 0};
    for (auto _ : state) {
        for (bool saved : {false, true}) {
            QProcessEnvironment environment = appEnvironment(saved ? f.savedHome : f.emptyHome);
            environment.insert(QStringLiteral("QUORVEL_SCREENSHOT_DELAY_MS"), QStringLiteral("3000"));
            QProcess app;
            app.setProcessEnvironment(environment);
            app.start(QStringLiteral(QUORVEL_APP), {QStringLiteral("--demo"), QStringLiteral("--screenshot"),
                                                    f.dir.filePath(QStringLiteral("m.png"))});
            if (!app.waitForStarted(10000)) {
                state.SkipWithError("the app did not start");
                return;
            }
            QThread::msleep(2000);
            rss[saved] = residentMegabytes(QStringLiteral("/proc/%1/status").arg(app.processId()));
            app.waitForFinished(30000);
        }
    }
    state.counters["empty_rss_MB"] = rss[0];
    state.counters["saved_rss_MB"] = rss[1];
    state.counters["saved_minus_empty_MB"] = rss[1] - rss[0];
}
BENCHMARK(BM_AppMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The chat screen on a real controller, keeper and store (a copy of the
// fixture's, so nothing written here reaches the next session).
class Session {
public:
    explicit Session(const QSize& size = QSize(390, 844))
    {
        Fixture& f = Fixture::get();
        m_store = m_dir.filePath(QStringLiteral("history.sqlite3"));
        m_ready = f.ready && QFile::copy(f.inProcessStore, m_store) && serviceReady();
        if (!m_ready)
            return;
        env().settings->setSaveHistory(true);
        m_keeper = std::make_unique<ChatHistoryKeeper>(*env().settings, m_store);
        m_vm = env().makeController();
        QQmlComponent component(&engine());
        component.setData("import QtQuick\nimport Quorvel\nChatContainer {}", QUrl(QStringLiteral("qrc:/bench/H.qml")));
        m_container.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"viewModel", QVariant::fromValue(m_vm.get())},
                                                   {"settings", QVariant::fromValue(env().settings.get())}})));
        if (!m_container) {
            m_ready = false;
            return;
        }
        m_window.resize(size);
        m_container->setParentItem(m_window.contentItem());
        m_container->setSize(QSizeF(size));
        m_window.show();
        bench::ConversationScreen::settle(300);
    }

    ~Session()
    {
        m_container.reset();
        engine().collectGarbage();
        m_vm.reset();
        m_keeper.reset();
    }

    bool ready() const { return m_ready; }
    ChatViewModel& vm() { return *m_vm; }
    ChatHistoryKeeper& keeper() { return *m_keeper; }
    QQuickItem* container() const { return m_container.get(); }

    // The saved rows listed: attach, and the frames until the list holds them.
    double restore()
    {
        QElapsedTimer clock;
        clock.start();
        m_keeper->attach(m_vm.get());
        QQuickItem* list = find(QStringLiteral("chatHistoryList"));
        while (!list || list->property("count").toInt() < kConversations + 2) {
            frame();
            if (clock.elapsed() > 30000)
                return -1;
        }
        frame();
        return elapsedMs(clock);
    }

    double frame()
    {
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(m_window.grabWindow());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return elapsedMs(clock);
    }

    QQuickItem* find(const QString& name) const { return m_container->findChild<QQuickItem*>(name); }

    // Selecting a conversation, to the first frame that shows it complete:
    // every message listed, the list positioned and shown (the screen shows
    // a conversation once its rows have settled, then fades it in), and no
    // formula on screen left to typeset. fadedIn: to the frame where the
    // fade has ended.
    double open(const QString& id, int messages, double* fadedIn = nullptr)
    {
        MathTypesetter::shared().clearCache();
        QQuickItem* list = find(QStringLiteral("messageList"));
        // The list's fade (an animator: the list's opacity property changes
        // only once it has ended).
        QObject* fade = nullptr;
        for (QObject* child : list->children())
            if (child->inherits("QQuickOpacityAnimator"))
                fade = child;
        auto visible = [&] { return list->opacity() > 0 || (fade && fade->property("running").toBool()); };
        QElapsedTimer clock;
        clock.start();
        m_vm->selectChat(id);
        double shown = -1;
        for (;;) {
            frame();
            const bool listed = m_vm->currentChatId() == id && list->property("count").toInt() == messages;
            if (shown < 0 && listed && visible() && MathTypesetter::shared().isIdle())
                shown = elapsedMs(clock);
            if (shown >= 0 && list->opacity() >= 1)
                break;
            if (clock.elapsed() > 30000)
                return -1;
        }
        if (fadedIn)
            *fadedIn = elapsedMs(clock);
        return shown;
    }

private:
    static bool serviceReady()
    {
        static const bool started = env().start();
        return started;
    }

    static test::DemoControllerEnvironment& env()
    {
        // One demo service and configuration for the run; each session has
        // its own controller and store.
        static test::DemoControllerEnvironment shared;
        return shared;
    }

    static QQmlEngine& engine()
    {
        static QQmlEngine* e = [] {
            Platform::installPreferences(
                std::make_shared<JsonPreferenceStore>(Fixture::get().dir.filePath(QStringLiteral("shared.json"))));
            registerCoreSingletons();
            auto* made = new QQmlEngine;
            made->addImportPath(QStringLiteral("qrc:/qt/qml"));
            return made;
        }();
        return *e;
    }

    QTemporaryDir m_dir;
    QString m_store;
    bool m_ready = false;
    std::unique_ptr<ChatHistoryKeeper> m_keeper;
    std::unique_ptr<ChatViewModel> m_vm;
    std::unique_ptr<QQuickItem> m_container;
    QQuickWindow m_window;
};

void BM_RestoreToListShown(benchmark::State& state)
{
    std::vector<double> times;
    double addedMB = 0;
    for (auto _ : state) {
        const QSize size = state.range(0) ? QSize(1000, 700) : QSize(390, 844);
        Session session(size);
        if (!session.ready()) {
            state.SkipWithError("the screen did not load");
            return;
        }
        const double before = residentMegabytes();
        const double ms = session.restore();
        if (ms < 0) {
            state.SkipWithError("the saved rows never showed");
            return;
        }
        bench::ConversationScreen::settle(300);
        addedMB = std::max(addedMB, residentMegabytes() - before);
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    reportSpread(state, times, "restore");
    state.counters["list_rss_added_MB"] = addedMB;
}
// 0: phone (the list in the closed drawer), 1: wide window (the list beside the chat).
BENCHMARK(BM_RestoreToListShown)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Opens the conversation `id` (`messages` shown) from a fresh conversation:
// not read yet (from the store) or, with unread false, once its messages are
// in memory (what the screen itself takes).
void openSavedConversation(benchmark::State& state, const QString& id, int messages, bool unread)
{
    Fixture& f = Fixture::get();
    std::vector<double> times;
    std::vector<double> fades;
    for (auto _ : state) {
        Session session;
        if (!session.ready() || session.restore() < 0) {
            state.SkipWithError("the screen did not load");
            return;
        }
        // The typesetting engine loads at the first formula of the run.
        session.open(f.history.ids.at(10), kMessages);
        if (!unread)
            session.open(id, messages);
        session.vm().createNewChat(QString(), false);
        for (int i = 0; i < 20; ++i)
            session.frame();
        double fadedIn = 0;
        const double ms = session.open(id, messages, &fadedIn);
        if (ms < 0) {
            state.SkipWithError("the conversation never showed");
            return;
        }
        times.push_back(ms);
        fades.push_back(fadedIn);
        state.SetIterationTime(ms / 1000);
    }
    reportSpread(state, times, "open");
    reportSpread(state, fades, "faded_in");
}

void BM_OpenSavedConversation(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    const int messages = int(state.range(0));
    const QString id = messages == kMessages ? f.history.conversation50 : f.history.conversation1000;
    openSavedConversation(state, id, messages, state.range(1) != 0);
}
// {messages, 1: not read yet (from the store) / 0: already in memory}
BENCHMARK(BM_OpenSavedConversation)
    ->Args({kMessages, 1})
    ->Args({1000, 1})
    ->Args({kMessages, 0})
    ->Args({1000, 0})
    ->ArgNames({"messages", "unread"})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same 50 messages with 49 other versions of the last answer: should
// open as fast as BM_OpenSavedConversation/messages:50.
void BM_OpenSavedConversationWithVersions(benchmark::State& state)
{
    openSavedConversation(state, Fixture::get().history.conversation50Versions, kMessages, state.range(0) != 0);
}
BENCHMARK(BM_OpenSavedConversationWithVersions)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"unread"})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What a user types into the search field, a keystroke at a time; each to
// the frame that shows its results, with the list open.
const QStringList kTyped = {"t",    "ta",    "tab",       "tabl",        "table",         "q",   "qu",   "qua",
                            "quar", "quart", "quarterly", "quarterly r", "quarterly rev", "caf", "café", "zzz"};

void BM_SearchKeystroke(benchmark::State& state)
{
    Session session;
    if (!session.ready() || session.restore() < 0) {
        state.SkipWithError("the screen did not load");
        return;
    }
    QMetaObject::invokeMethod(session.container(), "setSidebarOpen", Q_ARG(QVariant, true));
    bench::ConversationScreen::settle(400);
    QQuickItem* field = session.find(QStringLiteral("conversationSearchField"));
    QObject* results = session.container()->findChild<QObject*>(QStringLiteral("historySearchModel"));
    if (!field || !results) {
        state.SkipWithError("no search field");
        return;
    }
    std::vector<double> times;
    qsizetype i = 0;
    int hits = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        field->setProperty("text", kTyped[i++ % kTyped.size()]);
        do {
            session.frame();
        } while (results->property("searching").toBool() && clock.elapsed() < 10000);
        const double ms = elapsedMs(clock);
        hits = results->property("count").toInt();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    reportSpread(state, times, "keystroke");
    state.counters["hits_last"] = hits;
}
BENCHMARK(BM_SearchKeystroke)->Iterations(64)->UseManualTime()->Unit(benchmark::kMillisecond);

// The main thread's part of storing an answer: the controller says the
// conversation is at rest, the keeper hands it to the store.
void BM_StoreAnswerMainThread(benchmark::State& state)
{
    Session session;
    if (!session.ready()) {
        state.SkipWithError("the screen did not load");
        return;
    }
    session.keeper().attach(&session.vm());
    const Chat chat = conversation(7, int(state.range(0)));
    // Of the saves still waiting, the store writes the last.
    for (auto _ : state)
        emit session.vm().chatAtRest(chat);
    // The writes themselves, after the measure.
    session.keeper().store()->flush();
}
BENCHMARK(BM_StoreAnswerMainThread)->Arg(kMessages)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::conversationScreen);
}
