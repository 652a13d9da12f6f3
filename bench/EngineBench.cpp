// Thin-film engine speed: time per layer x wavelength (the "per_layer_pt" counter), and each case's
// time as a ratio to the yardstick of its stack timed in the same run (printed after the table by
// YardstickRatioReporter). The yardstick (YardstickKernel.h) is the plain kernel written the
// ordinary way: admittances once per material and point, [B; C] carried up from the substrate, one
// sine and cosine per lossless layer and point (a complex exponential for an absorbing one),
// std::complex arithmetic, -O3 for this machine.
//   (a) 21-layer quarter-wave stack 2.35 / 1.46 on 1.52, centre 550 nm, normal incidence, 1001
//       points 400..800 nm, reflectance.
//   (b) 60 layers of 2.1, 1.46 and 1.9 - 0.05i, 45 degrees, S and P, R and T, 1001 points:
//       "ThreeMaterials60" with quarter waves at 550 nm (three distinct layer matrices),
//       "Distinct60" with 60 different thicknesses (every layer matrix distinct).
//   (d) thickness variation's first sweep of stack "Distinct60" (reflectance, varied layer 30)
//       through computeVariationSpectrum, media and layers loaded as a plot loads them, against
//       the many-point kernel alone on the same stack and quantity (_Kernel).
//   (c) monitor chip: one step of the growing layer (the whole signal call) on a chip of 10 and of
//       200 layers (each alone, and the two timed in turns, "ratio" the 200-layer step over the
//       10-layer), and the full product of 40 layers against its one-layer update; the yardstick
//       is the plain kernel on the 40-layer chip at its one point.
// Per stack: the many-point kernel (no suffix), the single-point kernel at every point (_Matrix) and
// the yardstick (_Yardstick). "vs_yardstick" is the largest difference of the engine's R and T from
// the yardstick's over the points and polarizations.

#include "core/vurazo/DesignState.h"
#include "core/vurazo/Matrix.h"
#include "core/vurazo/MonitorChipSignal.h"
#include "core/vurazo/ThicknessVariation.h"

#include "vurazo/EngineTestSupport.h"
#include "YardstickKernel.h"
#include "YardstickRatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Material
{
    const char* name;
    double n, k;
};

constexpr int kPoints = 1001;

std::unique_ptr<EngineState> stack(const std::vector<Material>& layers,
                                   const std::vector<double>& thicknessNm, double aoiDeg, int sideCount)
{
    auto st = std::make_unique<EngineState>();
    const int count = static_cast<int>(layers.size());
    const double theta = aoiDeg * std::numbers::pi / 180.0;
    st->CalcSide = 1;
    st->CalcAngle = theta;
    st->PlotQuantity = 0;
    st->SideCount = sideCount; // 2: R and T
    st->LayerCount[1] = count;
    st->NTable.assign(count + 2, kPoints + 1);
    st->KTable.assign(count + 2, kPoints + 1);
    for (int i = 1; i <= count; ++i) {
        st->LayerMaterial[1][i] = layers[i - 1].name;
        st->LayerPhysicalThickness[1][i] = thicknessNm[i - 1];
    }
    for (int m = 1; m <= kPoints; ++m) {
        st->GridWavelengthUm[m] = 0.4 + (m - 1) * 0.4 / (kPoints - 1);
        st->EntryMediumN[m] = 1.0;
        st->MediumSine[m] = std::sin(theta);
        st->EntryAdmittanceS[m] = std::cos(theta);
        st->EntryAdmittanceP[m] = 1.0 / std::cos(theta);
        for (int i = 1; i <= count; ++i) {
            st->NTable[i][m] = layers[i - 1].n;
            st->KTable[i][m] = layers[i - 1].k;
        }
        st->NTable[count + 1][m] = 1.52;
    }
    return st;
}

std::unique_ptr<EngineState> stackA()
{
    std::vector<Material> layers;
    std::vector<double> d;
    for (int i = 0; i < 21; ++i) {
        const Material m = i % 2 == 0 ? Material{"H", 2.35, 0.0} : Material{"L", 1.46, 0.0};
        layers.push_back(m);
        d.push_back(550.0 / (4.0 * m.n));
    }
    return stack(layers, d, 0.0, 1);
}

std::unique_ptr<EngineState> stackB(bool distinct)
{
    const Material mats[] = {{"H", 2.1, 0.0}, {"L", 1.46, 0.0}, {"M", 1.9, 0.05}};
    std::vector<Material> layers;
    std::vector<double> d;
    for (int i = 0; i < 60; ++i) {
        layers.push_back(mats[i % 3]);
        d.push_back(550.0 / (4.0 * mats[i % 3].n) * (distinct ? 1.0 + 0.01 * i : 1.0));
    }
    return stack(layers, d, 45.0, 2);
}

// Largest difference of the engine's R (and T) of S (and P) from the yardstick's.
double differenceFromYardstick(const EngineState& st)
{
    YardstickResult ref(kPoints);
    YardstickKernel().run(st, 1, kPoints, ref);
    const bool doP = st.CalcAngle != 0.0;
    const bool wantT = st.SideCount == 2;
    double worst = 0.0;
    for (int m = 1; m <= kPoints; ++m) {
        const auto& res = st.SpectralResults;
        worst = std::max(worst, std::fabs(res[kPolS][kQtyR][1][m] - ref.rs[m]));
        if (wantT)
            worst = std::max(worst, std::fabs(res[kPolS][kQtyT][1][m] - ref.ts[m]));
        if (doP) {
            worst = std::max(worst, std::fabs(res[kPolP][kQtyR][1][m] - ref.rp[m]));
            if (wantT)
                worst = std::max(worst, std::fabs(res[kPolP][kQtyT][1][m] - ref.tp[m]));
        }
    }
    return worst;
}

void report(benchmark::State& state, const EngineState& st)
{
    const double work = static_cast<double>(st.LayerCount[1]) * kPoints;
    // Seconds per layer x wavelength, printed with its SI prefix ("7.0n" is 7 ns).
    state.counters["per_layer_pt"] =
        benchmark::Counter(work * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runPoints(benchmark::State& state, EngineState& st)
{
    for (auto _ : state) {
        MatrixPoints(st, 1, kPoints);
        benchmark::DoNotOptimize(st.SpectralResults[kPolS][kQtyR][1][kPoints]);
    }
    report(state, st);
    state.counters["vs_yardstick"] = differenceFromYardstick(st);
}

void runMatrix(benchmark::State& state, EngineState& st)
{
    for (auto _ : state) {
        for (int m = 1; m <= kPoints; ++m) {
            st.PointIndex = m;
            Matrix(st);
        }
        benchmark::DoNotOptimize(st.SpectralResults[kPolS][kQtyR][1][kPoints]);
    }
    report(state, st);
    state.counters["vs_yardstick"] = differenceFromYardstick(st);
}

void runYardstick(benchmark::State& state, EngineState& st)
{
    YardstickKernel kernel;
    YardstickResult out(kPoints);
    for (auto _ : state) {
        kernel.run(st, 1, kPoints, out);
        benchmark::DoNotOptimize(out.rs[kPoints]);
        benchmark::ClobberMemory();
    }
    report(state, st);
}

void BM_A_QuarterWave21(benchmark::State& state)
{
    auto st = stackA();
    runPoints(state, *st);
}
void BM_A_QuarterWave21_Matrix(benchmark::State& state)
{
    auto st = stackA();
    runMatrix(state, *st);
}
void BM_A_QuarterWave21_Yardstick(benchmark::State& state)
{
    auto st = stackA();
    runYardstick(state, *st);
}
void BM_B_ThreeMaterials60(benchmark::State& state)
{
    auto st = stackB(false);
    runPoints(state, *st);
}
void BM_B_ThreeMaterials60_Matrix(benchmark::State& state)
{
    auto st = stackB(false);
    runMatrix(state, *st);
}
void BM_B_ThreeMaterials60_Yardstick(benchmark::State& state)
{
    auto st = stackB(false);
    runYardstick(state, *st);
}
void BM_B_Distinct60(benchmark::State& state)
{
    auto st = stackB(true);
    runPoints(state, *st);
}
void BM_B_Distinct60_Matrix(benchmark::State& state)
{
    auto st = stackB(true);
    runMatrix(state, *st);
}
void BM_B_Distinct60_Yardstick(benchmark::State& state)
{
    auto st = stackB(true);
    runYardstick(state, *st);
}

// Stack (b) "Distinct60" as a published design for the thickness variation: reflectance of S and P.
std::unique_ptr<EngineState> variationDesign(FakeMaterials& materials)
{
    materials.add("AIR", 1.0);
    materials.add("GLASS", 1.52);
    materials.add("H", 2.1);
    materials.add("L", 1.46);
    materials.add("M", 1.9, 0.05);
    auto st = std::make_unique<EngineState>();
    const auto b = stackB(true);
    st->IncidentMediumName = "AIR";
    st->SubstrateName = "GLASS";
    st->SideCount = 1;
    st->PlotQuantity = 0;
    st->ThicknessUnit = 1;
    st->DesignWavelength = 550.0;
    st->DesignWavelengthUm = 0.55;
    st->DesignAOI = 45.0;
    st->PointCount = kPoints;
    st->LambdaMinUm = 0.4;
    st->LambdaMaxUm = 0.8;
    st->LayerCount[1] = b->LayerCount[1];
    for (int i = 1; i <= b->LayerCount[1]; ++i) {
        st->LayerMaterial[1][i] = b->LayerMaterial[1][i];
        st->LayerPhysicalThickness[1][i] = b->LayerPhysicalThickness[1][i];
    }
    return st;
}

void BM_D_Variation60_FirstSweep(benchmark::State& state)
{
    FakeMaterials materials;
    auto st = variationDesign(materials);
    VariationCache cache;
    for (auto _ : state) {
        const SpectrumResult r = computeVariationSpectrum(*st, materials, cache, 30, false);
        benchmark::DoNotOptimize(r.side1[0].data());
    }
    report(state, *st);
}
void BM_D_Variation60_Kernel(benchmark::State& state)
{
    auto st = stackB(true);
    st->SideCount = 1;
    runPoints(state, *st);
}
void BM_D_Variation60_Yardstick(benchmark::State& state)
{
    auto st = stackB(true);
    st->SideCount = 1;
    runYardstick(state, *st);
}

// A 40-layer chip in the state a signal call leaves it for the growing layer's points: layers
// reversed (the growing layer first), kept products formed.
struct ChipBench
{
    std::unique_ptr<EngineState> st = std::make_unique<EngineState>();
    class NoMaterials : public MaterialLookup
    {
    public:
        void load(Library, const std::string&) override {}
        void nkAt(double, double& n, double& k) override { n = 1.0, k = 0.0; }
    } materials;
    MonitorChipSignal monitor{*st, materials};

    ChipBench()
    {
        const int count = 40;
        st->LayerCount[1] = count;
        st->PlotQuantity = 1;
        st->SideCount = 1;
        st->GridWavelengthUm[1] = 0.6;
        st->EntryMediumN[1] = 1.0;
        st->EntryAdmittanceS[1] = 1.0;
        st->EntryAdmittanceP[1] = 1.0;
        monitor.AllocMonitorNKTables();
        for (int i = 1; i <= count; ++i) {
            const bool high = i % 2 == 1;
            st->LayerMaterial[1][i] = high ? "H" : "L";
            st->LayerPhysicalThickness[1][i] = 600.0 / (4.0 * (high ? 2.3 : 1.45)) * (1.0 + 0.003 * i);
            st->NTable[i][1] = high ? 2.3 : 1.45;
        }
        st->NTable[count + 1][1] = 1.52;
        monitor.MonitorSide = 1;
        monitor.MonitorAngle = 0.0;
        monitor.MonitorSinAngle = 0.0;
        monitor.ComputeStackFull(1);
        monitor.StackBeforeS[1] = monitor.StackBeforeS[3];
        monitor.StackAfterS[1] = monitor.StackAfterS[3];
    }
};

void BM_C_MonitorFullProduct40(benchmark::State& state)
{
    ChipBench chip;
    for (auto _ : state) {
        chip.st->LayerPhysicalThickness[1][1] += 1e-3;
        chip.monitor.ComputeStackFull(1);
        benchmark::DoNotOptimize(chip.st->SpectralResults[kPolS][kQtyT][1][1]);
    }
}
void BM_C_MonitorUpdate40(benchmark::State& state)
{
    ChipBench chip;
    for (auto _ : state) {
        chip.st->LayerPhysicalThickness[1][1] += 1e-3;
        chip.monitor.ComputeStackIncremental(1, 0);
        benchmark::DoNotOptimize(chip.st->SpectralResults[kPolS][kQtyT][1][1]);
    }
}

// The yardstick on the same 40-layer chip at its one point.
void BM_C_Monitor_Yardstick(benchmark::State& state)
{
    ChipBench chip;
    YardstickKernel kernel;
    YardstickResult out(1);
    for (auto _ : state) {
        kernel.run(*chip.st, 1, 1, out);
        benchmark::DoNotOptimize(out.rs[1]);
    }
}

// A chip of the given number of layers with its last layer growing, past the layer's first point:
// each step is the signal call a monitor makes per sample.
struct GrowingChip
{
    std::unique_ptr<EngineState> st = std::make_unique<EngineState>();
    FakeMaterials materials;
    MonitorChipSignal monitor{*st, materials};

    explicit GrowingChip(int count)
    {
        materials.add("AIR", 1.0);
        materials.add("GLASS", 1.52);
        materials.add("H", 2.3);
        materials.add("L", 1.45);
        st->IncidentMediumName = "AIR";
        st->SubstrateName = "GLASS";
        st->PlotQuantity = 0;
        st->SideCount = 1;
        st->GridWavelengthUm[1] = 0.6;
        st->LayerCount[1] = count;
        monitor.AllocMonitorNKTables();
        for (int i = 1; i <= count; ++i) {
            st->LayerMaterial[1][i] = i % 2 ? "H" : "L";
            st->LayerPhysicalThickness[1][i] = 600.0 / (4.0 * (i % 2 ? 2.3 : 1.45)) * (1.0 + 0.003 * i);
        }
        st->LayerPhysicalThickness[1][count] = 1.0;
        monitor.MonitorTablesReady = false;
        monitor.ComputeMonitorSignal(1, 0);
    }
    void step()
    {
        st->LayerPhysicalThickness[1][st->LayerCount[1]] += 1e-3;
        monitor.ComputeMonitorSignal(0, 0);
    }
    // The growing layer back at its first thickness, past its first point.
    void restart()
    {
        st->LayerPhysicalThickness[1][st->LayerCount[1]] = 1.0;
        monitor.ComputeMonitorSignal(0, 0);
    }
};

void runChipStep(benchmark::State& state, int count)
{
    GrowingChip chip(count);
    for (auto _ : state) {
        chip.step();
        benchmark::DoNotOptimize(chip.monitor.MonitorSignal);
    }
}
void BM_C_MonitorStep10(benchmark::State& state)
{
    runChipStep(state, 10);
}
void BM_C_MonitorStep200(benchmark::State& state)
{
    runChipStep(state, 200);
}

// The step at 200 layers against the step at 10 in one case: short blocks of steps on the two chips
// in turns (the order swapped every round), each block from the same thickness. A step takes a
// fraction of a microsecond, so timing the two in separate cases measured mostly what else the
// machine was doing. Two blocks side by side meet the same machine: "ratio" is the median over the
// rounds of the 200-layer block's time over the 10-layer block's; "step10_ns" and "step200_ns" are
// each chip's fastest block per step.
void BM_C_MonitorStepRatio(benchmark::State& state)
{
    constexpr int kStepsPerBlock = 1000;
    GrowingChip chips[] = {GrowingChip(10), GrowingChip(200)};
    double fastest[] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    std::vector<double> ratios;
    const auto timeBlock = [&](int c) {
        GrowingChip& chip = chips[c];
        chip.restart();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kStepsPerBlock; ++i) {
            chip.step();
            benchmark::DoNotOptimize(chip.monitor.MonitorSignal);
        }
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        fastest[c] = std::min(fastest[c], ns / kStepsPerBlock);
        return ns;
    };
    for (auto _ : state) {
        const int first = static_cast<int>(ratios.size() % 2);
        double ns[2];
        ns[first] = timeBlock(first);
        ns[1 - first] = timeBlock(1 - first);
        ratios.push_back(ns[1] / ns[0]);
    }
    if (ratios.empty())
        return;
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    state.counters["step10_ns"] = fastest[0];
    state.counters["step200_ns"] = fastest[1];
    state.counters["ratio"] = *middle;
}

} // namespace

BENCHMARK(BM_A_QuarterWave21);
BENCHMARK(BM_A_QuarterWave21_Matrix);
BENCHMARK(BM_A_QuarterWave21_Yardstick);
BENCHMARK(BM_B_ThreeMaterials60);
BENCHMARK(BM_B_ThreeMaterials60_Matrix);
BENCHMARK(BM_B_ThreeMaterials60_Yardstick);
BENCHMARK(BM_B_Distinct60);
BENCHMARK(BM_B_Distinct60_Matrix);
BENCHMARK(BM_B_Distinct60_Yardstick);
BENCHMARK(BM_D_Variation60_FirstSweep);
BENCHMARK(BM_D_Variation60_Kernel);
BENCHMARK(BM_D_Variation60_Yardstick);
BENCHMARK(BM_C_MonitorFullProduct40);
BENCHMARK(BM_C_MonitorUpdate40);
BENCHMARK(BM_C_MonitorStep10);
BENCHMARK(BM_C_MonitorStep200);
BENCHMARK(BM_C_MonitorStepRatio);
BENCHMARK(BM_C_Monitor_Yardstick);

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
