#pragma once

#include "ui/ChartLayerLabels.h"
#include "YardstickRatioReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <vector>

// What the chart-scrolling benchmarks share: the yardstick their cases are printed against, one
// scroll step of a chart window, and a main that runs the cases offscreen.

// The yardstick: 16,000 (x, y) pairs mapped to pixel positions in a plain loop.
inline void plotPointsYardstick(benchmark::State& state)
{
    std::vector<double> x(16000), y(16000), px(16000), py(16000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 0.05 * static_cast<double>(i);
        y[i] = 50.0 + 0.001 * static_cast<double>(i % 997);
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            px[i] = 60.0 + (x[i] - 100.0) / 400.0 * 500.0;
            py[i] = 400.0 - (y[i] - 40.0) / 20.0 * 300.0;
        }
        benchmark::DoNotOptimize(px.data());
        benchmark::DoNotOptimize(py.data());
    }
}

// One step of the window's scroll bar (positions 0 to 80, then back to 0) with its layer labels
// re-placed and the events handled.
template <class Window>
void scrollOneStep(Window& window, ChartLayerLabels& labels, int& position)
{
    position = position >= 80 ? 0 : position + 1;
    window.JvSB1Scroll(position);
    labels.relayout();
    QCoreApplication::processEvents();
}

// Runs the registered cases in an offscreen application, with the ratios to their yardsticks.
inline int runOffscreenBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarksWithRatios(argc, argv);
}
