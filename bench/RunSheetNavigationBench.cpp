// The run sheet window's Plot navigation, driven in an offscreen window: 100 monitored layers on
// three chips (810 to 990 nm, 161 samples each: 16,100 points on each chart), plotted once; then
// the Plot chart's thickness window (a tenth of the total) is moved one scroll step:
//   ScrollStep:        the scroll handler, the axis change and the re-placement of the labels' texts;
//   ScrollStepPainted: the same and the Plot chart painted into an image, as the screen would be.
// Each is also printed as a ratio to a plain yardstick timed in the same run: 16,000 (x, y) pairs
// mapped to pixel positions in a plain loop.

#include "ui/ChartLayerLabels.h"
#include "plant/model/RunSheetRules.h"
#include "plant/TFrmRUNSH.h"
#include "vurazo/EngineTestSupport.h"
#include "PlotScrollBench.h"

#include <benchmark/benchmark.h>

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLayers = 100;

std::unique_ptr<MaterialLookup> benchMaterials()
{
    auto mats = std::make_unique<FakeMaterials>();
    mats->add("AIR", 1.0);
    mats->add("GLASS", 1.52);
    mats->add("H", 2.1);
    mats->add("L", 1.46);
    return mats;
}

RunSheetModel benchModel()
{
    RunSheetModel model = newRunSheetModel();
    setRunSheetRows(model, kLayers);
    GridSheet& b = model.F1Book1;
    b.setText(ParamRow::OpticalMon, BasicCol::ParameterValue, "Yes");
    b.setText(ParamRow::Medium, BasicCol::ParameterValue, "AIR");
    b.setNumber(ParamRow::Aoi, BasicCol::ParameterValue, 0.0);
    b.setText(ParamRow::Polarization, BasicCol::ParameterValue, "S");
    b.setNumber(ParamRow::LayerCount, BasicCol::ParameterValue, kLayers);
    double total = 0.0;
    for (int row = 1; row <= kLayers; ++row) {
        const bool high = row % 2 == 1;
        const double d = 810.0 + 180.0 * ((row * 37) % 100) / 99.0;
        b.setText(row, BasicCol::Material, high ? "H" : "L");
        b.setNumber(row, BasicCol::ScaledOMThickness, d);
        b.setNumber(row, BasicCol::MonitorWavelength, 600.0);
        b.setNumber(row, BasicCol::QuarterWaveThickness, quarterWaveThickness(600.0, high ? 2.1 : 1.46));
        b.setNumber(row, BasicCol::LayerLineColor, high ? 0x0000FF : 0xFF0000);
        model.F1Book3.setText(row, TermCol::Cutoff, "Auto");
        model.F1Book4.setNumber(row, SignalCol::Rate, 2.5);
        total += d;
    }
    for (const auto& [row, count] : std::vector<std::pair<int, int>>{{1, 34}, {35, 33}, {68, 33}}) {
        model.F1Book2.setText(row, ChipCol::Chip, "W" + std::to_string(row));
        model.F1Book2.setText(row, ChipCol::Substrate, "GLASS");
        model.F1Book2.setText(row, ChipCol::Faces, "1");
        model.F1Book2.setNumber(row, ChipCol::LayersOnChip, count);
        model.F1Book2.setText(row, ChipCol::ReflOrTrans, "R");
        for (int r = row; r < row + count; ++r)
            model.F1Book2.setNumber(r, ChipCol::LambdaMin, 400.0);
    }
    model.RunSheetTotalOMThickness = total;
    model.rangeStart = 1;
    model.rangeEnd = kLayers;
    return model;
}

// One plotted window shared by the cases.
TFrmRUNSH& plottedWindow()
{
    static TFrmRUNSH* window = [] {
        RunSheetWindowHost host;
        host.materials = benchMaterials;
        auto* w = new TFrmRUNSH(host);
        w->resize(1016, 681);
        w->show();
        w->showBuiltRunSheet(benchModel());
        w->JvXPB4Click();
        QCoreApplication::processEvents();
        const double total = w->m.RunSheetTotalOMThickness;
        w->Chart1Bottom->setRange(0.0, total / 10.0);
        QCoreApplication::processEvents();
        return w;
    }();
    return *window;
}

void scrollSteps(benchmark::State& state, bool paint)
{
    TFrmRUNSH& w = plottedWindow();
    std::size_t points = 0;
    for (const QLineSeries* line : w.RunSheetLayerLines)
        points += static_cast<std::size_t>(line->count());
    if (points < 16000) {
        state.SkipWithError("the Plot drew too few points");
        return;
    }
    QImage image(w.ChartView1->size(), QImage::Format_ARGB32_Premultiplied);
    int position = 0;
    for (auto _ : state) {
        scrollOneStep(w, *w.plotLabels, position);
        if (paint) {
            QPainter painter(&image);
            w.ChartView1->render(&painter);
        }
    }
    state.counters["points"] = static_cast<double>(points);
}

void BM_ScrollStep(benchmark::State& state)
{
    scrollSteps(state, false);
}
void BM_ScrollStepPainted(benchmark::State& state)
{
    scrollSteps(state, true);
}

void BM_Yardstick(benchmark::State& state)
{
    plotPointsYardstick(state);
}

} // namespace

BENCHMARK(BM_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStepPainted)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks(argc, argv);
}
