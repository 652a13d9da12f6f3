// Optical-monitor simulation speed, each case also as a ratio to a plain yardstick timed in the same
// run: one std::complex characteristic-matrix reflectance of a 40-layer stack at one wavelength
// (printed after the table).
//   Plot100: Plot over 100 layers on three chips (34, 33, 33 layers of 2.1 / 1.46, thicknesses 50 to
//     900 nm, so 51 to 161 samples each; rate 2.5 A/s, so three TSC points per layer; the third
//     chip with mixed wavelengths), no drawing.
//   Recalc40: the single-layer recalculation of layer 40 of a 40-layer chip (161 samples, TSC).

#include "plant/model/MonitorSimulation.h"
#include "plant/model/RunSheetRules.h"
#include "vurazo/EngineTestSupport.h"
#include "YardstickRatioReporter.h"

#include <benchmark/benchmark.h>

#include <complex>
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

double plainReflectance(int layers)
{
    using C = std::complex<double>;
    const double lambda = 600.0;
    C m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0;
    for (int i = 1; i <= layers; ++i) {
        const double n = i % 2 ? 2.1 : 1.46;
        const double delta = 2 * std::numbers::pi * n * (lambda / (4 * n)) * (1.0 + 0.003 * i) / lambda;
        const C c = std::cos(delta), s = C(0, std::sin(delta));
        const C a11 = m11 * c + m12 * s * n, a12 = m11 * s / n + m12 * c;
        const C a21 = m21 * c + m22 * s * n, a22 = m21 * s / n + m22 * c;
        m11 = a11, m12 = a12, m21 = a21, m22 = a22;
    }
    const C b = m11 + m12 * 1.52, c = m21 + m22 * 1.52;
    const C r = (b - c) / (b + c);
    return std::norm(r);
}

void BM_Yardstick(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainReflectance(40));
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
