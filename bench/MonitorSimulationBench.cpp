// Optical-monitor simulation speed, each case also as a ratio to the yardstick timed in the same
// run (YardstickKernel.h, the plain kernel): the reflectance of a 40-layer stack at one wavelength
// (printed after the table).
//   Plot100: Plot over 100 layers on three chips (34, 33, 33 layers of 2.1 / 1.46, thicknesses 50 to
//     900 nm, so 51 to 161 samples each; rate 2.5 A/s, so three TSC points per layer; the third
//     chip with mixed wavelengths), no drawing.
//   Recalc40: the single-layer recalculation of layer 40 of a 40-layer chip (161 samples, TSC).

#include "plant/model/MonitorSimulation.h"
#include "plant/model/RunSheetRules.h"
#include "vurazo/EngineTestSupport.h"
#include "YardstickKernel.h"
#include "YardstickRatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>

namespace {

struct Sheet
{
    RunSheetModel model = newRunSheetModel();
    FakeMaterials mats;
    std::unique_ptr<MonitorSimulation> sim;

    Sheet(int layers, const std::vector<std::pair<int, int>>& chips, bool thick)
    {
        mats.add("AIR", 1.0);
        mats.add("GLASS", 1.52);
        mats.add("H", 2.1);
        mats.add("L", 1.46);
        setRunSheetRows(model, layers);
        GridSheet& b = model.F1Book1;
        b.setText(ParamRow::Medium, BasicCol::ParameterValue, "AIR");
        b.setNumber(ParamRow::Aoi, BasicCol::ParameterValue, 0.0);
        b.setText(ParamRow::Polarization, BasicCol::ParameterValue, "S");
        b.setNumber(ParamRow::LayerCount, BasicCol::ParameterValue, layers);
        for (int row = 1; row <= layers; ++row) {
            const bool high = row % 2 == 1;
            const double d =
                thick ? 50.0 + 850.0 * ((row * 37) % 100) / 99.0 : 600.0 / (4 * (high ? 2.1 : 1.46));
            const double wl = row > 67 ? 550.0 + row : 600.0;
            b.setText(row, BasicCol::Material, high ? "H" : "L");
            b.setNumber(row, BasicCol::ScaledOMThickness, d);
            b.setNumber(row, BasicCol::MonitorWavelength, wl);
            b.setNumber(row, BasicCol::QuarterWaveThickness, quarterWaveThickness(wl, high ? 2.1 : 1.46));
            model.F1Book3.setText(row, TermCol::Cutoff, "Auto");
            model.F1Book4.setNumber(row, SignalCol::Rate, 2.5);
        }
        for (const auto& [row, count] : chips) {
            model.F1Book2.setText(row, ChipCol::Chip, "W1");
            model.F1Book2.setText(row, ChipCol::Substrate, "GLASS");
            model.F1Book2.setText(row, ChipCol::Faces, "1");
            model.F1Book2.setNumber(row, ChipCol::LayersOnChip, count);
            model.F1Book2.setText(row, ChipCol::ReflOrTrans, "R");
        }
        sim = std::make_unique<MonitorSimulation>(model, mats);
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

void BM_Plot100(benchmark::State& state)
{
    Sheet s(100, {{1, 34}, {35, 33}, {68, 33}}, true);
    for (auto _ : state) {
        s.model.rangeStart = 1;
        s.model.rangeEnd = 100;
        s.sim->plot();
    }
    if (s.sim->traces().at(100).samples.empty())
        state.SkipWithError("layer 100 not computed");
}

void BM_Recalc40(benchmark::State& state)
{
    Sheet s(40, {{1, 40}}, false);
    s.model.F1Book1.setNumber(40, BasicCol::ScaledOMThickness, 850.0);
    s.sim->state.ActiveLayerRow = 40;
    for (auto _ : state)
        s.sim->recalculateLayer();
    if (s.sim->traces().at(40).samples.size() != 161)
        state.SkipWithError("wrong sample count");
}

BENCHMARK(BM_Yardstick);
BENCHMARK(BM_Plot100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recalc40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
