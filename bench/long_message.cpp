// A 1 MB message along the user's path, on the chat screen in this process
// (ChatContainer on a real controller and the demo service, a 1000 x 700
// window, the wide layout), after a first exchange so that what the screen
// makes once is not charged to the message:
//
// - for reference: eight keys in the empty composer of a new conversation,
//   and the short message they make sent (to its answer and title);
// - paste: 1 MB of text (a pasted document of paragraphs and short lines) on
//   the clipboard, Ctrl+V in the composer, until the screen has settled;
// - typing: eight characters typed after it, each from its key to the end of
//   the first frame synchronised after it, and the main thread's CPU time of
//   that (handling the key, the bindings it moves, layout, synchronising);
// - send: Return, to the answer's end and its title;
// - open: a click on the "Long Message" card, until its sheet has settled;
// - close: Escape; then a keystroke in the (empty) composer.
//
// Figures: the resident memory each step leaves over the screen before the
// paste (in a new conversation), and the highest seen while it ran; the longest time the main thread
// was held in each step (the gaps between the ticks of a 16 ms timer) and how
// many times it was held longer than 50 ms.
//
// Under a display (bench/compare runs it with xvfb-run) the window is drawn
// the way the app draws it on a desktop: the platform's OpenGL and the
// threaded render loop, whose vertex buffers are where a text drawn whole
// costs most. Without one it is offscreen with the software renderer.
#include "BenchMain.h"
#include "BenchSamples.h"
#include "UiRegistration.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"
#include "support/DemoControllerEnvironment.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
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

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double elapsedMs(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

constexpr double kStallMs = 50;

// What one step held the main thread for, and the memory it left.
struct Step {
    double longestMs = 0;
    int stalls = 0;
    double seconds = 0;
    double peakMB = 0;
    double endMB = 0;
    bool finished = false;
};

class Screen {
public:
    explicit Screen(QSize size)
    {
        static test::DemoControllerEnvironment env;
        static const bool started = env.start();
        if (!started)
            return;
        m_vm = env.makeController();
        QQmlComponent component(&engine());
        component.setData("import QtQuick\nimport Quorvel\nChatContainer {}", QUrl(QStringLiteral("qrc:/bench/L.qml")));
        if (!component.isReady()) {
            qWarning("%s", qPrintable(component.errorString()));
            return;
        }
        m_container.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"viewModel", QVariant::fromValue(m_vm.get())}, {"settings", QVariant::fromValue(env.settings.get())}})));
        if (!m_container)
            return;
        m_window.resize(size);
        m_container->setParentItem(m_window.contentItem());
        m_container->setSize(QSizeF(size));
        QObject::connect(
            &m_window, &QQuickWindow::afterSynchronizing, &m_window,
            [this] {
                m_swapsAtSync.store(m_swaps.load());
                m_syncs.fetch_add(1);
            },
            Qt::DirectConnection);
        QObject::connect(
            &m_window, &QQuickWindow::frameSwapped, &m_window,
            [this] {
                const int swaps = m_swaps.fetch_add(1) + 1;
                // A frame synchronised after the key has been drawn.
                if (QEventLoop* waiting = m_waiting.load();
                    waiting && m_syncs.load() > m_syncsBeforeKey.load() && swaps > m_swapsAtSync.load())
                    QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        m_window.show();
        m_window.requestActivate();
        m_ready = QTest::qWaitForWindowExposed(&m_window);
        run([] {}, [] { return true; }, 800, 10000);
    }

    ~Screen()
    {
        m_container.reset();
        engine().collectGarbage();
        m_vm.reset();
    }

    bool ready() const { return m_ready; }
    ChatViewModel& vm() { return *m_vm; }
    QQuickWindow& window() { return m_window; }

    // The item of that name in the window, popups' included.
    QQuickItem* find(const QString& name) const { return find(m_window.contentItem(), name); }

    // Calls `act` at the first tick of a 16 ms timer, then runs the event
    // loop until `done` holds and the main thread has not been held for
    // `quietMs`, or `limitMs` have passed.
    Step run(const std::function<void()>& act, const std::function<bool()>& done, int quietMs, int limitMs)
    {
        Step step;
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(16);
        QElapsedTimer clock;
        clock.start();
        qint64 last = -1;
        qint64 lastStall = 0;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last < 0) {
                last = now;
                act();
                return;
            }
            const double gap = double(now - last) / 1e6;
            last = now;
            step.longestMs = std::max(step.longestMs, gap);
            if (gap > kStallMs) {
                ++step.stalls;
                lastStall = now;
            }
            step.peakMB = std::max(step.peakMB, residentMegabytes());
            const bool quiet = double(now - lastStall) / 1e6 >= quietMs;
            if ((quiet && done()) || clock.elapsed() > limitMs) {
                step.finished = quiet && done();
                loop.quit();
            }
        });
        tick.start();
        loop.exec();
        step.seconds = double(clock.nsecsElapsed()) / 1e9;
        step.endMB = residentMegabytes();
        return step;
    }

    struct Keystroke {
        double toFrameMs = 0;
        double mainThreadMs = 0;
    };

    // A key to the window as the platform hands it over: the time from it to
    // the end of the first frame synchronised after it, and what the main
    // thread spent of that time (its CPU time: handling the key, the
    // bindings it moves, laying out and synchronising the frame).
    Keystroke keystroke(Qt::Key key)
    {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        m_syncsBeforeKey.store(m_syncs.load());
        m_waiting.store(&loop);
        const double cpu = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&m_window, key);
        limit.start(5000);
        loop.exec();
        m_waiting.store(nullptr);
        return {elapsedMs(clock), threadCpuMs() - cpu};
    }

private:
    static QQuickItem* find(QQuickItem* item, const QString& name)
    {
        if (!item)
            return nullptr;
        if (item->objectName() == name && item->isVisible())
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, name))
                return found;
        return nullptr;
    }

    static QQmlEngine& engine()
    {
        static QQmlEngine* e = [] {
            static QTemporaryDir dir;
            Platform::installPreferences(std::make_shared<JsonPreferenceStore>(dir.filePath(QStringLiteral("p.json"))));
            registerCoreSingletons();
            auto* made = new QQmlEngine;
            made->addImportPath(QStringLiteral("qrc:/qt/qml"));
            return made;
        }();
        return *e;
    }

    bool m_ready = false;
    std::unique_ptr<ChatViewModel> m_vm;
    std::unique_ptr<QQuickItem> m_container;
    QQuickWindow m_window;
    std::atomic<int> m_syncs{0};
    std::atomic<int> m_swaps{0};
    std::atomic<int> m_swapsAtSync{0};
    std::atomic<int> m_syncsBeforeKey{0};
    std::atomic<QEventLoop*> m_waiting{nullptr};
};

void report(benchmark::State& state, const std::string& name, const Step& step, double baseMB)
{
    state.counters[name + "_longest_ms"] = step.longestMs;
    state.counters[name + "_stalls"] = step.stalls;
    state.counters[name + "_s"] = step.seconds;
    state.counters[name + "_added_MB"] = step.endMB - baseMB;
    state.counters[name + "_peak_added_MB"] = step.peakMB - baseMB;
}

// Eight characters typed, one at a time, each let settle: the median and
// the slowest from key to frame, and the median main-thread time.
void typeAndReport(benchmark::State& state, Screen& screen, const std::string& name)
{
    std::vector<double> toFrame;
    std::vector<double> mainThread;
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_D, Qt::Key_E, Qt::Key_F, Qt::Key_G, Qt::Key_H}) {
        const Screen::Keystroke k = screen.keystroke(key);
        toFrame.push_back(k.toFrameMs);
        mainThread.push_back(k.mainThreadMs);
        screen.run([] {}, [] { return true; }, 100, 2000);
    }
    std::sort(toFrame.begin(), toFrame.end());
    std::sort(mainThread.begin(), mainThread.end());
    state.counters[name + "_median_ms"] = toFrame[toFrame.size() / 2];
    state.counters[name + "_max_ms"] = toFrame.back();
    state.counters[name + "_main_thread_median_ms"] = mainThread[mainThread.size() / 2];
    state.counters[name + "_main_thread_max_ms"] = mainThread.back();
}

// Sends what the composer holds (Return), to the answer's end and the
// conversation's title.
Step send(Screen& screen, qsizetype messages, const std::function<bool()>& shown)
{
    return screen.run([&] { QTest::keyClick(&screen.window(), Qt::Key_Return); },
                      [&] {
                          return !screen.vm().isLoading() && screen.vm().messages().size() == messages &&
                                 screen.vm().currentChatTitle() != QLatin1String("Untitled") && shown();
                      },
                      1000, 60000);
}

void BM_PasteSendOpen1MB(benchmark::State& state)
{
    const QString text = bench::pastedDocument(1024);
    for (auto _ : state) {
        Screen screen(QSize(1000, 700));
        QQuickItem* input = screen.ready() ? screen.find(QStringLiteral("composerInput")) : nullptr;
        if (!input) {
            state.SkipWithError("the screen did not load");
            return;
        }
        input->forceActiveFocus();
        screen.run([] {}, [] { return true; }, 500, 5000);
        // A first exchange, so that what the screen makes once (its rows'
        // components, the glyphs of an answer) is not charged to the message.
        for (const Qt::Key key : {Qt::Key_H, Qt::Key_I})
            QTest::keyClick(&screen.window(), key);
        if (!send(screen, 2, [] { return true; }).finished) {
            state.SkipWithError("the first message was not answered");
            return;
        }
        // For reference: keys in the empty composer, and the short message they
        // make sent as the first of a conversation, as the long one will be.
        screen.vm().createNewChat(QString(), true);
        input->forceActiveFocus();
        screen.run([] {}, [] { return true; }, 500, 5000);
        typeAndReport(state, screen, "keystroke_empty");
        double base = residentMegabytes();
        const Step shortSend = send(screen, 2, [] { return true; });
        report(state, "short_send", shortSend, base);

        screen.vm().createNewChat(QString(), true);
        input->forceActiveFocus();
        screen.run([] {}, [] { return true; }, 500, 5000);
        base = residentMegabytes();
        state.counters["base_MB"] = base;
        double peak = base;

        const Step paste = screen.run(
            [&] {
                QGuiApplication::clipboard()->setText(text);
                QTest::keyClick(&screen.window(), Qt::Key_V, Qt::ControlModifier);
            },
            [&] { return input->property("length").toInt() >= text.size(); }, 1000, 60000);
        report(state, "paste", paste, base);
        peak = std::max(peak, paste.peakMB);
        if (!paste.finished) {
            state.SkipWithError("the paste never settled");
            return;
        }

        typeAndReport(state, screen, "keystroke");
        peak = std::max(peak, residentMegabytes());

        const Step sent = send(screen, 2, [&] { return screen.find(QStringLiteral("longMessageCard")) != nullptr; });
        report(state, "send", sent, base);
        peak = std::max(peak, sent.peakMB);
        QQuickItem* card = screen.find(QStringLiteral("longMessageCard"));
        if (!sent.finished || !card) {
            state.SkipWithError("the message was not sent");
            return;
        }
        const Step open = screen.run(
            [&] {
                const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
                QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
            },
            [&] { return screen.find(QStringLiteral("selectableText")) != nullptr; }, 1000, 60000);
        report(state, "open", open, base);
        peak = std::max(peak, open.peakMB);
        if (!open.finished) {
            state.SkipWithError("the long message sheet did not open");
            return;
        }

        const Step close =
            screen.run([&] { QTest::keyClick(&screen.window(), Qt::Key_Escape); },
                       [&] { return screen.find(QStringLiteral("selectableText")) == nullptr; }, 500, 10000);
        report(state, "close", close, base);
        peak = std::max(peak, close.peakMB);

        input->forceActiveFocus();
        screen.run([] {}, [] { return true; }, 200, 2000);
        typeAndReport(state, screen, "keystroke_after");
        state.counters["peak_added_MB"] = peak - base;
        state.counters["end_added_MB"] = residentMegabytes() - base;
        state.SetIterationTime(paste.seconds + sent.seconds + open.seconds + close.seconds);
    }
}
BENCHMARK(BM_PasteSendOpen1MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::desktop);
}
