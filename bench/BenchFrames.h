#pragma once

// One frame of a screen bench, drawn the same way in every program so that
// their frame times compare.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

namespace quorvel::bench {

// Handles what is pending, draws the window and returns the milliseconds it
// took. Rows the list let go of are deleted when control returns to an event
// loop; none runs here, so they go now, as in the app.
inline double drawFrame(QQuickWindow& window)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.grabWindow());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return double(clock.nsecsElapsed()) / 1e6;
}

}  // namespace quorvel::bench
