// The whole conversation screen, as a user meets it:
//
// - start-up: `quorvel --demo` offscreen, from launch to its first frame saved
//   (the screenshot aid with no delay), whole process;
// - scrolling a 500-message conversation by 300 px a frame: frame times
//   (median and 99th percentile) and resident memory;
// - streaming a 1 MB answer from the demo service into a conversation of 20
//   messages, a frame asked for every 16 ms: the times between the starts
//   of consecutive frames (what held the main thread counts), and how many
//   rows of messages that did not change were made again (should be none);
// - find in a 500-message conversation, a keystroke at a time: the search
//   alone (500 and 1,000 messages, and the first search, which makes each
//   message's shown text), and on the screen from the keystroke to its frame
//   drawn (counts, marks, the match brought into view);
// - switching between two versions of a message in a 500-message
//   conversation: from the switch to the new path's first frame drawn.
//
// Frames are drawn by grabbing the offscreen window (software renderer).
#include "BenchMain.h"
#include "BenchSamples.h"
#include "BenchScreen.h"
#include "UiRegistration.h"
#include "content/ChunkListModel.h"
#include "find/ConversationFind.h"
#include "listmodels/MessageListModel.h"
#include "models/ChatVersions.h"
#include "platform/Platform.h"
#include "support/DemoControllerEnvironment.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;

namespace {

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void reportFrames(benchmark::State& state, std::vector<double> frames)
{
    if (frames.empty())
        return;
    std::sort(frames.begin(), frames.end());
    state.counters["frame_median_ms"] = frames[frames.size() / 2];
    state.counters["frame_p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["frames"] = double(frames.size());
    state.counters["rss_MB"] = residentMegabytes();
}

void BM_StartupToFirstFrame(benchmark::State& state)
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUORVEL_SCREENSHOT_DELAY_MS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(QUORVEL_APP), {QStringLiteral("--demo"), QStringLiteral("--screenshot"),
                                                dir.filePath(QStringLiteral("first.png"))});
        if (!app.waitForFinished(30000) || app.exitCode() != 0) {
            state.SkipWithError("the app did not draw its first frame");
            return;
        }
    }
}
BENCHMARK(BM_StartupToFirstFrame)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A conversation screen on a real controller and the demo service.
class Screen {
public:
    Screen() : m_env(demo::DemoService::Options{0, {}, 0})
    {
        m_ready = m_env.start();
        Platform::installPreferences(std::make_shared<JsonPreferenceStore>(m_env.dir.filePath("shared.json")));
        registerCoreSingletons();
        m_vm = m_env.makeController();
    }

    bool show() { return m_ready && m_view.show(*m_vm); }
    double frame() { return m_view.frame(); }
    std::vector<double> frameIntervalsWhile(const std::function<bool()>& going)
    {
        return m_view.frameIntervalsWhile(going);
    }
    QQuickItem* row(int index) const { return m_view.row(index); }
    QQuickItem* list() const { return m_view.list(); }
    static void settle(int ms) { bench::ConversationScreen::settle(ms); }
    ChatViewModel& vm() { return *m_vm; }

private:
    test::DemoControllerEnvironment m_env;
    bool m_ready = false;
    std::unique_ptr<ChatViewModel> m_vm;
    bench::ConversationScreen m_view;
};

// Shown the way a user comes to it: from a fresh conversation, by choosing it.
bool showConversation(Screen& screen, int messages)
{
    if (!screen.show())
        return false;
    screen.vm().selectChat(bench::sampleConversation(messages, screen.vm().currentServiceId()));
    Screen::settle(800);
    return true;
}

void scrollConversation(benchmark::State& state, int messages)
{
    Screen screen;
    if (!showConversation(screen, messages)) {
        state.SkipWithError("the screen did not load");
        return;
    }
    state.counters["rss_shown_MB"] = residentMegabytes();
    std::vector<double> frames;
    for (auto _ : state) {
        // Upwards from the end, 300 px a frame, then back to the end.
        QQuickItem* list = screen.list();
        const qreal y = list->property("contentY").toReal() - 300;
        if (y <= list->property("originY").toReal())
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
        else
            list->setProperty("contentY", y);
        frames.push_back(screen.frame());
    }
    reportFrames(state, frames);
}

void BM_Scroll500Messages(benchmark::State& state)
{
    scrollConversation(state, 500);
}
BENCHMARK(BM_Scroll500Messages)->Iterations(400)->Unit(benchmark::kMillisecond);

// A shorter one: its end is reached more often, so more rows are made again.
void BM_Scroll100Messages(benchmark::State& state)
{
    scrollConversation(state, 100);
}
BENCHMARK(BM_Scroll100Messages)->Iterations(400)->Unit(benchmark::kMillisecond);

// What a user types into the find field, a keystroke at a time.
const QStringList kTyped = {"r",   "re",   "ret",   "retu",   "retur",   "return", "i",    "it",
                            "ite", "item", "item ", "item 4", "item 42", "item 4", "item "};

void findSearch(benchmark::State& state, int messages)
{
    Screen screen;
    if (!showConversation(screen, messages)) {
        state.SkipWithError("the screen did not load");
        return;
    }
    MessageListModel model;
    model.setController(&screen.vm());
    ConversationFind find;
    find.setModel(&model);
    find.setActive(true);
    find.setQuery(QStringLiteral("warm"));
    qsizetype i = 0;
    for (auto _ : state) {
        find.setQuery(kTyped[i++ % kTyped.size()]);
        benchmark::DoNotOptimize(find.count());
    }
    state.counters["matches_of_return"] = [&] {
        find.setQuery(QStringLiteral("return"));
        return double(find.count());
    }();
}

void BM_FindSearch500Messages(benchmark::State& state)
{
    findSearch(state, 500);
}
BENCHMARK(BM_FindSearch500Messages)->Unit(benchmark::kMillisecond);

void BM_FindSearch1000Messages(benchmark::State& state)
{
    findSearch(state, 1000);
}
BENCHMARK(BM_FindSearch1000Messages)->Unit(benchmark::kMillisecond);

// The first keystroke after opening: every message's shown text is made.
void BM_FindFirstSearch500Messages(benchmark::State& state)
{
    Screen screen;
    if (!showConversation(screen, 500)) {
        state.SkipWithError("the screen did not load");
        return;
    }
    MessageListModel model;
    model.setController(&screen.vm());
    for (auto _ : state) {
        ConversationFind find;
        find.setModel(&model);
        find.setActive(true);
        find.setQuery(QStringLiteral("item"));
        benchmark::DoNotOptimize(find.count());
    }
}
BENCHMARK(BM_FindFirstSearch500Messages)->Unit(benchmark::kMillisecond);

// On the screen: from the keystroke to its frame drawn (the count and the
// marks; the list goes to the match once typing pauses, see below).
void findOnScreen(benchmark::State& state, bool stepping)
{
    Screen screen;
    if (!showConversation(screen, 500)) {
        state.SkipWithError("the screen did not load");
        return;
    }
    QQuickItem* root = screen.list();
    while (root && !root->property("findOpened").isValid())
        root = root->parentItem();
    if (!root) {
        state.SkipWithError("no conversation screen");
        return;
    }
    QQuickItem* bar = root->findChild<QQuickItem*>(QStringLiteral("findBar"));
    QQuickItem* field = root->findChild<QQuickItem*>(QStringLiteral("findField"));
    if (!bar || !field) {
        state.SkipWithError("no find bar");
        return;
    }
    QMetaObject::invokeMethod(bar, "open");
    // Stepping through the 111 matches of "item 4", spread over the conversation.
    if (stepping)
        field->setProperty("text", QStringLiteral("item 4"));
    screen.frame();
    std::vector<double> keystrokes;
    qsizetype i = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (stepping)
            QMetaObject::invokeMethod(bar, "next");
        else
            field->setProperty("text", kTyped[i++ % kTyped.size()]);
        screen.frame();
        keystrokes.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    state.counters["keystroke_median_ms"] = keystrokes[keystrokes.size() / 2];
    state.counters["keystroke_p99_ms"] = keystrokes[std::min(keystrokes.size() - 1, keystrokes.size() * 99 / 100)];
    state.counters["keystroke_max_ms"] = keystrokes.back();
}
void BM_FindKeystrokeOnScreen500Messages(benchmark::State& state)
{
    findOnScreen(state, false);
}
BENCHMARK(BM_FindKeystrokeOnScreen500Messages)->Iterations(150)->Unit(benchmark::kMillisecond);

// Return / F3: the next match brought into view, its row made when it was
// not (most of the time here: the matches lie apart).
void BM_FindNextOnScreen500Messages(benchmark::State& state)
{
    findOnScreen(state, true);
}
BENCHMARK(BM_FindNextOnScreen500Messages)->Iterations(60)->Unit(benchmark::kMillisecond);

// Versions: a 500-message conversation whose message at `row` has a second
// version, with a path of its own as long as the shown one below it. From
// the switch to the new path's first frame drawn (the rows from `row` on
// removed and made again), back and forth.
void BM_SwitchVersion500Messages(benchmark::State& state)
{
    const int row = int(state.range(0));
    Screen screen;
    if (!screen.show()) {
        state.SkipWithError("the screen did not load");
        return;
    }
    Chat chat = bench::sampleConversation(500, screen.vm().currentServiceId());
    QList<Message> other = chat.messages.mid(row);
    ChatVersions::setAside(chat, row);
    for (Message m : other) {
        m.id = jsoncoding::newLowercaseUuid();
        m.content = QStringLiteral("Another version: ") + m.content;
        m.timestamp = m.timestamp.addSecs(60);
        chat.messages.append(m);
    }
    screen.vm().selectChat(chat);
    Screen::settle(800);
    // The switcher is on screen: the message is in view, as when it is clicked.
    QMetaObject::invokeMethod(screen.list(), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
    Screen::settle(300);
    std::vector<double> switches;
    std::vector<double> controller;
    int step = -1;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        screen.vm().showVersion(row, step);
        controller.push_back(double(clock.nsecsElapsed()) / 1e6);
        screen.frame();
        switches.push_back(double(clock.nsecsElapsed()) / 1e6);
        step = -step;
    }
    if (screen.vm().messages().size() != 500) {
        state.SkipWithError("the switch lost messages");
        return;
    }
    std::sort(switches.begin(), switches.end());
    state.counters["switch_median_ms"] = switches[switches.size() / 2];
    state.counters["switch_max_ms"] = switches.back();
    std::sort(controller.begin(), controller.end());
    state.counters["controller_median_ms"] = controller[controller.size() / 2];
}
// The last answer (the common case), and the first (everything below changes).
BENCHMARK(BM_SwitchVersion500Messages)->Arg(499)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_Stream1MBAnswer(benchmark::State& state)
{
    for (auto _ : state) {
        Screen screen;
        if (!showConversation(screen, 20)) {
            state.SkipWithError("the screen did not load");
            return;
        }
        std::vector<QQuickItem*> before;
        for (int i = 0; i < 20; ++i)
            before.push_back(screen.row(i));
        screen.vm().sendMessage(QStringLiteral("#long 1000 everything"));
        QElapsedTimer total;
        total.start();
        // Frame intervals, until every view of the answer is made.
        const std::vector<double> frames = screen.frameIntervalsWhile([&] {
            return (screen.vm().isLoading() || ChunkListModel::catchingUpCount() > 0) && total.elapsed() < 300000;
        });
        int remade = 0;
        for (int i = 0; i < 20; ++i)
            remade += before[std::size_t(i)] && screen.row(i) && screen.row(i) != before[std::size_t(i)];
        reportFrames(state, frames);
        state.counters["stream_s"] = total.elapsed() / 1000.0;
        state.counters["unchanged_rows_remade"] = remade;
        state.counters["answer_KB"] = screen.vm().messages().last().content.size() / 1024.0;
    }
}
BENCHMARK(BM_Stream1MBAnswer)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::conversationScreen);
}
