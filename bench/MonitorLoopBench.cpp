// The monitoring loop's deposit tick with the optical evaluation, and the stability fit over a
// full window of 240 samples, as a ratio to one quadratic fit of 240 points.
#include "YardstickRatioReporter.h"

#include "monitor/model/MonitorFakes.h"
#include "monitor/model/LoopFakes.h"

#include "core/numerics/CurveFit.h"
#include "link/RecordingOpcClient.h"
#include "monitor/model/CommandSequencer.h"
#include "monitor/model/MonitorClients.h"
#include "monitor/model/MonitorLoop.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/OpticalMonitorJobs.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The optical-monitor test depositing one "Auto" layer whose window holds 240 samples.
struct LoopRig
{
    LoopRig()
    {
        state.OMTestMode = true;
        state.RandomSeed = 4711;
        state.MaxPDP = 240;
        state.OMStabilityFactor = 0.988;
        state.OMSignalNoise = 0.02;
        state.Layer.CurrentLayer = 1;
        state.Layer.OMSampleTick = 1;
        state.Layer.OMReferenceCount = 1600; // 30 % of one of two quarter waves: 240 samples
        state.Layer.OMSlopeLimit = 100.0;
        state.Layer.LayerStartSignal = 30.0;
        state.Status.LayerXtalTarget = 2.0;
        state.Layer.LayerRateSetPoint = 2.0;
        process.runSheet.F1Book1.setNumber(1, BasicCol::CrystalThickness, 1.5);
        process.runSheet.F1Book1.setNumber(1, BasicCol::Qwot, 2.0);
        process.runSheet.F1Book3.setNumber(1, 3, 5);
        process.runSheet.F1Book3.setText(1, 8, "10.00");
        process.runSheet.F1Book3.setText(1, TermCol::Cutoff, "Auto");
        display.state = MonitorLoop::kOMTestDepositState;
        // Fill the window and make the first fits.
        for (int i = 0; i < 250; ++i)
            step(i);
    }

    void step(int i)
    {
        state.Status.OMSignal = 50.0 - 20.0 * std::cos(i * 0.01);
        jobs.fitTick();
        loop.MonitorTick();
    }

    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    MonitorClients clients{state, scheduler, clock, controller, companion, remote};
    RecordingSequencerDisplay seqDisplay;
    CommandSequencer seq{state, scheduler, clients, seqDisplay};
    MonitorProcessModel process = newMonitorProcessModel();
    RecordingLoopDisplay display;
    OpticalMonitorJobs jobs{state,
                            scheduler,
                            clock,
                            process,
                            seq,
                            [] { return std::string("Deposit - OM Test"); },
                            [] { return true; }};
    MonitorLoop loop{state, scheduler, clock, process, seq, display, jobs};
};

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
        rig.scheduler.setEnabled(CommandSequencer::kTerminateJob, false);
    }
}

} // namespace

BENCHMARK(BM_Yardstick);
BENCHMARK(BM_LoopTickAndFit240)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
