// The deposition monitor's prediction of a 60-layer run on two chips (30 layers each of 2.1 / 1.46,
// thicknesses 50 to 900 nm, so 51 to 161 samples per layer; S and P ("Ave") at 20 degrees; rate
// 2.5 A/s, so three TSC points per layer), no drawing, and the run-sheet window's simulation of
// the same run (_RunSheet): the same computation behind both windows, so the two stay near each
// other. Both are printed after the table as multiples of the yardstick timed in the same run
// (YardstickKernel.h, the plain kernel): one sample of a 40-layer chip.

#include "monitor/model/optical/MonitorPrediction.h"
#include "plant/model/MonitorSimulation.h"
#include "plant/model/RunSheetRules.h"
#include "vurazo/EngineTestSupport.h"
#include "YardstickKernel.h"
#include "YardstickRatioReporter.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kLayers = 60;

struct Run
{
    MonitorProcessModel model = newMonitorProcessModel();
    FakeMaterials mats;

    Run()
    {
        mats.add("AIR", 1.0);
        mats.add("GLASS", 1.52);
        mats.add("H", 2.1);
        mats.add("L", 1.46);
        RunSheetModel& m = model.runSheet;
        setRunSheetRows(m, kLayers);
        applyMonitorLayout(model, kLayers);
        model.RunLayerCount = kLayers;
        GridSheet& b = m.F1Book1;
        b.setText(ParamRow::Medium, BasicCol::ParameterValue, "AIR");
        b.setNumber(ParamRow::Aoi, BasicCol::ParameterValue, 20.0);
        b.setText(ParamRow::Polarization, BasicCol::ParameterValue, "Ave");
        b.setNumber(ParamRow::LayerCount, BasicCol::ParameterValue, kLayers);
        for (int row = 1; row <= kLayers; ++row) {
            const bool high = row % 2 == 1;
            b.setText(row, BasicCol::Material, high ? "H" : "L");
            b.setNumber(row, BasicCol::ScaledOMThickness, 50.0 + 850.0 * ((row * 37) % 100) / 99.0);
            b.setNumber(row, BasicCol::MonitorWavelength, 600.0);
            b.setNumber(row, BasicCol::QuarterWaveThickness, quarterWaveThickness(600.0, high ? 2.1 : 1.46));
            m.F1Book3.setText(row, TermCol::Cutoff, "Auto");
            m.F1Book4.setNumber(row, SignalCol::Rate, 2.5);
        }
        for (int row : {1, 31}) {
            m.F1Book2.setText(row, ChipCol::Chip, "W1");
            m.F1Book2.setText(row, ChipCol::Substrate, "GLASS");
            m.F1Book2.setText(row, ChipCol::Faces, "1");
            m.F1Book2.setNumber(row, ChipCol::LayersOnChip, 30);
            m.F1Book2.setText(row, ChipCol::ReflOrTrans, "R");
        }
    }
};

void BM_Yardstick(benchmark::State& state)
{
    const auto st = yardstickMonitorChip();
    YardstickKernel kernel;
    YardstickResult out(1);
    for (auto _ : state) {
        kernel.run(*st, 1, 1, out);
        benchmark::DoNotOptimize(out.rs[1]);
    }
}

void BM_Monitor60(benchmark::State& state)
{
    Run run;
    MonitorPrediction prediction(run.model, run.mats);
    for (auto _ : state)
        prediction.predictRange(1, kLayers);
    if (run.model.runSheet.F1Book1.text(kLayers, BasicCol::SignalEnd).empty())
        state.SkipWithError("layer 60 not predicted");
}

void BM_Monitor60_RunSheet(benchmark::State& state)
{
    Run run;
    RunSheetModel& sheet = run.model.runSheet;
    MonitorSimulation simulation(sheet, run.mats);
    for (auto _ : state) {
        sheet.rangeStart = 1;
        sheet.rangeEnd = kLayers;
        simulation.plot();
    }
    if (simulation.traces().at(kLayers).samples.empty())
        state.SkipWithError("layer 60 not computed");
}

BENCHMARK(BM_Monitor60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Monitor60_RunSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yardstick);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
