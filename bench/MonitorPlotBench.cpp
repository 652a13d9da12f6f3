// The monitor's Plot page in an offscreen window: a 200-layer run with 125 predicted points per
// layer (25,000 points) and its labels.
//   ShowPlotPage: the curves handed in as the prediction does, the labels placed and the page shown;
//   ScrollStep:   one scroll step of a window a tenth of the run wide, with the labels re-placed.
// Each is also printed as a ratio to the yardstick the run-sheet window's navigation bench uses
// (16,000 (x, y) pairs mapped to pixel positions in a plain loop), so that the two compare.

#include "monitor/process/MonitorPlotPage.h"
#include "ui/ChartLayerLabels.h"
#include "PlotScrollBench.h"

#include <benchmark/benchmark.h>

#include <QChart>
#include <QCoreApplication>
#include <QValueAxis>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int kLayers = 200;
constexpr int kPointsPerLayer = 125;

MonitorProcessModel benchRun()
{
    MonitorProcessModel p = newMonitorProcessModel();
    applyMonitorLayout(p, kLayers);
    RunSheetModel& m = p.runSheet;
    m.F1Book1.setText(ParamRow::LayerCount, BasicCol::ParameterValue, std::to_string(kLayers));
    m.F1Book1.setText(ParamRow::OpticalMon, BasicCol::ParameterValue, "Yes");
    for (int r = 1; r <= kLayers; ++r) {
        m.F1Book1.setText(r, BasicCol::ScaledOMThickness, "100");
        m.F1Book1.setText(r, BasicCol::MonitorWavelength, "550");
        m.F1Book1.setText(r, BasicCol::SignalStart, "R=20");
        m.F1Book2.setText(r, ChipCol::LambdaMin, "400");
        if (r % 20 == 1)
            m.F1Book2.setText(r, ChipCol::Chip, "W" + std::to_string(r));
    }
    p.RunLayerCount = kLayers;
    p.TotalScaledOMThickness = 100.0 * kLayers;
    return p;
}

void feedCurves(MonitorPlotPage& page)
{
    for (int r = 1; r <= kLayers; ++r) {
        page.clearLayer(r);
        for (int i = 0; i < kPointsPerLayer; ++i) {
            const double x = 100.0 * (r - 1) + 100.0 * i / (kPointsPerLayer - 1);
            page.curvePoint(r, {x, 20.0 + 15.0 * std::sin(0.05 * x)}, 0x0000FF);
        }
    }
    page.placeLabels(1, kLayers);
}

void BM_ShowPlotPage(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<MonitorProcessModel>(benchRun());
        auto page = std::make_unique<MonitorPlotPage>(*model);
        page->resize(1200, 500);
        page->resetForRunSheet();
        state.ResumeTiming();
        feedCurves(*page);
        page->show();
        page->labels->relayout();
        QCoreApplication::processEvents();
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}

void BM_ScrollStep(benchmark::State& state)
{
    MonitorProcessModel model = benchRun();
    MonitorPlotPage page(model);
    page.resize(1200, 500);
    page.resetForRunSheet();
    feedCurves(page);
    page.show();
    page.BottomAxis->setRange(0.0, model.TotalScaledOMThickness / 10.0);
    QCoreApplication::processEvents();
    int position = 0;
    for (auto _ : state) {
        scrollOneStep(page, *page.labels, position);
    }
}

void BM_Yardstick(benchmark::State& state)
{
    plotPointsYardstick(state);
}

} // namespace

BENCHMARK(BM_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowPlotPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks(argc, argv);
}
