// The monitoring loop's deposit tick with the optical evaluation, and the stability fit over a
// full window of 240 samples, as a ratio to one quadratic fit of 240 points.
#include "YardstickRatioReporter.h"

#include "monitor/model/JobNames.h"
#include "MonitorLoopRig.h"

#include "core/numerics/CurveFit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

using namespace std::chrono_literals;

namespace {

void BM_Yardstick(benchmark::State& state)
{
    std::vector<double> x(240), y(240), coef(3);
    for (int i = 0; i < 240; ++i) {
        x[static_cast<std::size_t>(i)] = i / 120.0;
        y[static_cast<std::size_t>(i)] = 40.0 + 3.0 * x[static_cast<std::size_t>(i)] -
                                         x[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i)];
    }
    double corr = 0.0;
    for (auto _ : state) {
        PolyFit(x, y, coef, corr, 240, 3);
        benchmark::DoNotOptimize(coef.data());
    }
}

// One 200 ms loop tick in the deposit branch (with the evaluation) plus one 500 ms fit.
void BM_LoopTickAndFit240(benchmark::State& state)
{
    LoopRig rig;
    benchmark::DoNotOptimize(rig.jobs.fit().fit().PDPCount);
    if (rig.jobs.fit().fit().PDPCount != 240 || !rig.state.OMFitReady || rig.jobs.evaluationCount() < 250)
        state.SkipWithError("the loop does not evaluate a 240-sample fit");
    int i = 250;
    for (auto _ : state) {
        rig.step(i++);
        // Keep the layer depositing: a fired end is not the case measured.
        rig.scheduler.setEnabled(job::kLayerTermination, false);
    }
}

} // namespace

BENCHMARK(BM_Yardstick);
BENCHMARK(BM_LoopTickAndFit240)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
