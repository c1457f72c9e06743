#pragma once

// The conversation screen as the screen benches show it: the app's message
// list on a real controller, at phone size in an offscreen window, and one
// frame of it drawn the same way in every program so that their frame times
// compare.
#include "conversation/ChatViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel::bench {

class ConversationScreen {
public:
    ConversationScreen() { m_engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

    // Shows the screen of `controller` at 390 x 844 and lets it settle;
    // false when it did not load.
    bool show(ChatViewModel& controller)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Quorvel\nChatListView {}",
                          QUrl(QStringLiteral("qrc:/bench/Screen.qml")));
        m_screen.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"viewModel", QVariant::fromValue(&controller)}})));
        if (!m_screen)
            return false;
        m_window.resize(390, 844);
        m_screen->setParentItem(m_window.contentItem());
        m_screen->setSize(QSizeF(390, 844));
        m_window.show();
        m_list = m_screen->findChild<QQuickItem*>(QStringLiteral("messageList"));
        settle(800);
        return m_list;
    }

    // Handles what is pending, draws the window and returns the milliseconds
    // it took. Rows the list let go of are deleted when control returns to an
    // event loop; none runs here, so they go now, as in the app.
    double frame()
    {
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::processEvents();
        draw();
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // Asks for a frame every 16 ms, as a display does, while `going` holds
    // (checked after each frame), and returns the milliseconds between the
    // starts of consecutive frames: a frame is late by whatever held the
    // main thread since the last one (refreshes, model updates, new rows,
    // builds and layout), not only by its own drawing.
    std::vector<double> frameIntervalsWhile(const std::function<bool()>& going)
    {
        std::vector<double> intervals;
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(16);
        QElapsedTimer clock;
        clock.start();
        qint64 last = -1;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                intervals.push_back(double(now - last) / 1e6);
            last = now;
            draw();
            if (!going())
                loop.quit();
        });
        tick.start();
        loop.exec();
        return intervals;
    }

    QQuickItem* list() const { return m_list; }

    QQuickItem* row(int index) const
    {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(m_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }

    // Runs a real event loop for a while, as the app's would.
    static void settle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    void draw()
    {
        benchmark::DoNotOptimize(m_window.grabWindow());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_screen;
    QQuickItem* m_list = nullptr;
};

}  // namespace quorvel::bench
