// Start-up of the whole app with five enabled stdio tool servers beside none:
// `quorvel --demo` offscreen, launched in turn with each set of preferences,
// from launch to its first frame saved (the screenshot aid with no delay;
// the picture's modification time) and to its exit (which ends the servers
// in order). The servers are our test server behind a shell that notes each
// start. They start after the first frame, one a turn of the event loop, so
// few have started by that quit; the last figure is from launch until all
// five have, with the app left running.
#include "BenchMain.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace {

constexpr int kServers = 5;
constexpr int kRuns = 10;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Two configuration folders: one whose demo preferences keep five enabled,
// confirmed servers, one with none.
struct Homes {
    QTemporaryDir dir;
    QString none = dir.filePath(QStringLiteral("none"));
    QString five = dir.filePath(QStringLiteral("five"));
    QString starts = dir.filePath(QStringLiteral("starts"));
    bool ready = false;

    Homes()
    {
        nlohmann::json servers = nlohmann::json::array();
        for (int i = 0; i < kServers; ++i) {
            servers.push_back({
                {"id", "00000000-0000-4000-8000-00000000000" + std::to_string(i)},
                {"name", "server " + std::to_string(i)},
                {"transport", "stdio"},
                {"command", "/bin/sh"},
                {"arguments", {"-c", "echo $$ >> \"$0\"; exec \"$@\"", starts.toStdString(), QUORVEL_TEST_TOOL_SERVER}},
                {"enabled", true},
                {"confirmed", true},
            });
        }
        ready = write(none, nlohmann::json::object()) && write(five, {{"toolServers", servers}});
    }

    static bool write(const QString& home, const nlohmann::json& preferences)
    {
        if (!QDir().mkpath(home + QStringLiteral("/config/quorvel")))
            return false;
        QFile file(home + QStringLiteral("/config/quorvel/demo-preferences.json"));
        const std::string text = preferences.dump(2);
        return file.open(QIODevice::WriteOnly) && file.write(text.data(), qint64(text.size())) == qint64(text.size());
    }
};

struct Run {
    double firstFrameMs = 0;
    double exitMs = 0;
};

QProcessEnvironment appEnvironment(const QString& home, int pictureDelayMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUORVEL_SCREENSHOT_DELAY_MS"), QString::number(pictureDelayMs));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    return environment;
}

std::optional<Run> launch(const QString& home, const QString& picture)
{
    QFile::remove(picture);
    QProcess app;
    app.setProcessEnvironment(appEnvironment(home, 1));
    app.setProgram(QStringLiteral(QUORVEL_APP));
    app.setArguments({QStringLiteral("--demo"), QStringLiteral("--screenshot"), picture});
    const qint64 launchedAt = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer clock;
    clock.start();
    app.start();
    if (!app.waitForFinished(30000) || app.exitCode() != 0)
        return std::nullopt;
    Run run;
    run.exitMs = double(clock.nsecsElapsed()) / 1e6;
    const QFileInfo saved(picture);
    if (!saved.exists())
        return std::nullopt;
    run.firstFrameMs = double(saved.lastModified().toMSecsSinceEpoch() - launchedAt);
    return run;
}

int linesIn(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

void BM_StartupWithFiveToolServers(benchmark::State& state)
{
    static Homes homes;
    if (!homes.ready) {
        state.SkipWithError("the preferences could not be written");
        return;
    }
    const QString picture = homes.dir.filePath(QStringLiteral("first.png"));
    std::vector<double> frame[2], exit[2];
    int started = 0;
    for (auto _ : state) {
        // Warm the caches once, then alternate, so drift falls on both.
        if (!launch(homes.none, picture)) {
            state.SkipWithError("the app did not draw its first frame");
            return;
        }
        for (int i = 0; i < kRuns; ++i) {
            for (int withServers = 0; withServers < 2; ++withServers) {
                const int before = linesIn(homes.starts);
                const auto run = launch(withServers ? homes.five : homes.none, picture);
                if (!run) {
                    state.SkipWithError("the app did not draw its first frame");
                    return;
                }
                frame[withServers].push_back(run->firstFrameMs);
                exit[withServers].push_back(run->exitMs);
                if (withServers)
                    started += linesIn(homes.starts) - before;
            }
        }
    }
    state.counters["none_first_frame_ms"] = median(frame[0]);
    state.counters["five_first_frame_ms"] = median(frame[1]);
    state.counters["five_minus_none_first_frame_ms"] = median(frame[1]) - median(frame[0]);
    state.counters["none_exit_ms"] = median(exit[0]);
    state.counters["five_exit_ms"] = median(exit[1]);
    state.counters["servers_started_per_run"] = double(started) / double(std::max<size_t>(1, frame[1].size()));

    // The same app left running: from launch until all five servers have
    // been started (the shell's note of each).
    std::vector<double> allStarted;
    for (int i = 0; i < kRuns / 2; ++i) {
        const int before = linesIn(homes.starts);
        QProcess app;
        app.setProcessEnvironment(appEnvironment(homes.five, 3000));
        app.setProgram(QStringLiteral(QUORVEL_APP));
        app.setArguments({QStringLiteral("--demo"), QStringLiteral("--screenshot"), picture});
        QElapsedTimer clock;
        clock.start();
        app.start();
        while (linesIn(homes.starts) - before < kServers && clock.elapsed() < 3000)
            QThread::msleep(2);
        if (linesIn(homes.starts) - before == kServers)
            allStarted.push_back(double(clock.nsecsElapsed()) / 1e6);
        app.waitForFinished(30000);
    }
    state.counters["five_all_started_ms"] = median(allStarted);
}
BENCHMARK(BM_StartupWithFiveToolServers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::core);
}
