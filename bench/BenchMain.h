#pragma once

// The main() of the benchmark programs: the application each needs, offscreen
// where it draws, then Google Benchmark.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace quorvel::bench {

enum class BenchApp {
    core,                // no drawing: a QCoreApplication
    gui,                 // fonts and documents: an offscreen QGuiApplication
    quick,               // Qt Quick items: the Basic style and the software renderer
    conversationScreen,  // the app's screens: as quick, with favicons going nowhere
    desktop,             // the app's screens drawn as on a desktop: the platform's own
                         // renderer under a display, else as conversationScreen
};

inline int runBenchmarks(int argc, char** argv, BenchApp kind)
{
    std::unique_ptr<QCoreApplication> app;
    if (kind == BenchApp::core) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        const bool display = kind == BenchApp::desktop && !qEnvironmentVariableIsEmpty("DISPLAY");
        if (!display)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (kind == BenchApp::conversationScreen || kind == BenchApp::desktop)
            qputenv("QUORVEL_FAVICON_HOST", "http://127.0.0.1:9");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    if (kind == BenchApp::conversationScreen || kind == BenchApp::desktop)
        QCoreApplication::setApplicationName(QStringLiteral("quorvel-bench"));
    if (kind == BenchApp::desktop)
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    if (kind == BenchApp::desktop && QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (kind == BenchApp::quick || kind == BenchApp::conversationScreen) {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace quorvel::bench
