// The optimization window's share of a run: fits of case (a) (40 layers of 2.35 and 1.46 on 1.52,
// all variable, 200 R targets 400..800 nm, normal incidence) and of the 60-layer case (60 such
// layers, the high index absorbing with k = 0.01, 45 degrees, mean of S and P) with no observer and
// with one that does what the window does per iteration (progress bar, status texts, one event
// pass), reported per iteration; and one chart redraw of a 251-point and a 1001-point curve over a
// trail of ten curves, rendered offscreen. Times are printed after the table as multiples of the
// yardstick (YardstickKernel.h, the plain scalar kernel): one evaluation of the 60-layer case's 200
// targets, S and P.

#include "core/numerics/Regression.h"
#include "core/vurazo/OptimizerModel.h"
#include "performance/OptimizationStatus.h"
#include "performance/OptimizationChart.h"

#include "vurazo/EngineTestSupport.h"
#include "AlternatingStack.h"
#include "YardstickKernel.h"
#include "YardstickRatioReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QValueAxis>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int kLayers = 40;
constexpr int kTargets = 200;
constexpr int kIterations = 20;

// What the window shows per iteration, with nothing else to do.
struct WindowLikeObserver : OptimizationObserver
{
    QProgressBar bar;
    QLabel status, iteration;
    WindowLikeObserver() { bar.setRange(0, 100000); }
    void iterationDone(int i, double merit) override
    {
        status.setText(QString::fromStdString(optimizationStatusText(i, merit)));
        iteration.setText(QString::number(i));
        bar.setValue(i);
    }
    void processMessages() override { QCoreApplication::processEvents(); }
};

struct FitCase
{
    int layers = kLayers;
    double aoiDeg = 0.0;
    double kHigh = 0.0;
};
constexpr FitCase kCase60{60, 45.0, 0.01};

void runFit(benchmark::State& state, int method, bool hooks, const FitCase& c = {})
{
    WindowLikeObserver observer;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto design = std::make_unique<DesignState>();
        FakeMaterials materials;
        materials.add("Air", 1.0);
        materials.add("Glass", 1.52);
        materials.add("H", 2.35, c.kHigh);
        materials.add("L", 1.46);
        design->IncidentMediumName = "Air";
        design->SubstrateName = "Glass";
        design->LayerCount[1] = c.layers;
        design->DesignAOIRad = c.aoiDeg * std::numbers::pi / 180.0;
        for (int i = 1; i <= c.layers; ++i) {
            design->LayerMaterial[1][i] = i % 2 ? "H" : "L";
            design->LayerPhysicalThickness[1][i] = alternatingStackThickness(i);
            design->LayerOptimize[1][i] = 1;
        }
        std::vector<OptimizationTarget> targets;
        for (int e = 0; e < kTargets; ++e)
            targets.push_back({400.0 + 400.0 * e / (kTargets - 1), c.aoiDeg, 0, 0, 5.0, 1.0});
        NumericState& copy = optimizationNumerics();
        OptimizationSession s;
        s.observer = hooks ? &observer : nullptr;
        TVector X, Y, B, Bmin, Bmax;
        connectOptimizationCopy(s, copy);
        prepareOptimization(s, *design, targets, 400.0, 800.0, 0, materials, X, Y, B, Bmin, Bmax);
        SetFitMethod(copy, static_cast<std::uint8_t>(method));
        OptimizationFitResult out;
        state.ResumeTiming();
        runOptimizationFit(s, X, Y, kIterations, method == 1 ? 0.01 : 1e-8, false, B, Bmin, Bmax, out);
        iterations += copy.lastIteration;
        state.PauseTiming();
        copy.hooks = IterationHooks{};
        copy.externalModel = ExternalModel{};
        state.ResumeTiming();
    }
    state.counters["iterations_per_s"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

void BM_SimplexNoHooks(benchmark::State& state)
{
    runFit(state, 1, false);
}
void BM_SimplexWindowHooks(benchmark::State& state)
{
    runFit(state, 1, true);
}
void BM_BfgsNoHooks(benchmark::State& state)
{
    runFit(state, 2, false);
}
void BM_BfgsWindowHooks(benchmark::State& state)
{
    runFit(state, 2, true);
}

void BM_Simplex60NoHooks(benchmark::State& state)
{
    runFit(state, 1, false, kCase60);
}
void BM_Simplex60WindowHooks(benchmark::State& state)
{
    runFit(state, 1, true, kCase60);
}
void BM_Bfgs60NoHooks(benchmark::State& state)
{
    runFit(state, 2, false, kCase60);
}
void BM_Bfgs60WindowHooks(benchmark::State& state)
{
    runFit(state, 2, true, kCase60);
}

// The plain scalar kernel over the 60-layer case's 200 targets, S and P: one merit's worth of work.
void BM_Yardstick(benchmark::State& state)
{
    const FitCase& c = kCase60;
    auto st = alternatingStackState(c.layers, c.aoiDeg, c.kHigh, kTargets);
    YardstickKernel kernel;
    YardstickResult out(kTargets);
    for (auto _ : state) {
        kernel.run(*st, 1, kTargets, out);
        benchmark::DoNotOptimize(out.rs[kTargets]);
        benchmark::ClobberMemory();
    }
}

void chartRedraw(benchmark::State& state, int points)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    x->setRange(400, 800);
    y->setRange(0, 100);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    OptimizationChartSeries series(chart);
    QChartView view(chart);
    view.resize(560, 480);
    std::vector<double> lambda, values;
    for (int i = 0; i < points; ++i)
        lambda.push_back(400.0 + 400.0 * i / (points - 1));
    int slot = 1, over = 1;
    int curve = 0;
    auto draw = [&] {
        values.clear();
        ++curve;
        for (double l : lambda)
            values.push_back(50.0 + 40.0 * std::sin(l / 30.0 + curve));
        series.drawCurve(nextTrailStep(slot, over, "S"), lambda, values, {}, {});
    };
    for (int i = 0; i < 10; ++i)
        draw();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        draw();
        QPainter painter(&image);
        view.render(&painter);
    }
}

void BM_ChartRedraw251WithTrail(benchmark::State& state)
{
    chartRedraw(state, 251);
}
void BM_ChartRedraw1001WithTrail(benchmark::State& state)
{
    chartRedraw(state, 1001);
}

} // namespace

BENCHMARK(BM_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimplexNoHooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplexWindowHooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BfgsNoHooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BfgsWindowHooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simplex60NoHooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simplex60WindowHooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bfgs60NoHooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bfgs60WindowHooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartRedraw251WithTrail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartRedraw1001WithTrail)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarksWithRatios(argc, argv);
}
