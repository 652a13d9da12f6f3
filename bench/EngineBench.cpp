// Thin-film engine speed: time per layer x wavelength (the "per_layer_pt" counter).
//   (a) 21-layer quarter-wave stack 2.35 / 1.46 on 1.52, centre 550 nm, normal incidence, 1001
//       points 400..800 nm, reflectance.
//   (b) 60 layers of 2.1, 1.46 and 1.9 - 0.05i (quarter waves at 550 nm), 45 degrees, S and P,
//       1001 points; (b, distinct) the same with every thickness different.
//   (c) monitor chip of 40 layers: one-layer update against the full product.
// The *_Plain variants run the single-point kernel at every point for comparison.

#include "core/vurazo/DesignState.h"
#include "core/vurazo/Matrix.h"
#include "core/vurazo/MonitorChipSignal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

struct Material
{
    const char* name;
    double n, k;
};

constexpr int kPoints = 1001;

std::unique_ptr<DesignState> stack(const std::vector<Material>& layers,
                                   const std::vector<double>& thicknessNm, double aoiDeg, int quantity)
{
    auto st = std::make_unique<DesignState>();
    const int count = static_cast<int>(layers.size());
    const double theta = aoiDeg * std::numbers::pi / 180.0;
    st->CalcSide = 1;
    st->CalcAngle = theta;
    st->PlotQuantity = quantity;
    st->SideCount = 1;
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

std::unique_ptr<DesignState> stackA()
{
    std::vector<Material> layers;
    std::vector<double> d;
    for (int i = 0; i < 21; ++i) {
        const Material m = i % 2 == 0 ? Material{"H", 2.35, 0.0} : Material{"L", 1.46, 0.0};
        layers.push_back(m);
        d.push_back(550.0 / (4.0 * m.n));
    }
    return stack(layers, d, 0.0, 0);
}

std::unique_ptr<DesignState> stackB(bool distinct)
{
    const Material mats[] = {{"H", 2.1, 0.0}, {"L", 1.46, 0.0}, {"M", 1.9, 0.05}};
    std::vector<Material> layers;
    std::vector<double> d;
    for (int i = 0; i < 60; ++i) {
        layers.push_back(mats[i % 3]);
        d.push_back(550.0 / (4.0 * mats[i % 3].n) * (distinct ? 1.0 + 0.01 * i : 1.0));
    }
    return stack(layers, d, 45.0, 0);
}

void report(benchmark::State& state, const DesignState& st)
{
    const double work = static_cast<double>(st.LayerCount[1]) * kPoints;
    // Seconds per layer x wavelength, printed with its SI prefix ("7.0n" is 7 ns).
    state.counters["per_layer_pt"] =
        benchmark::Counter(work * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runPoints(benchmark::State& state, DesignState& st)
{
    for (auto _ : state) {
        MatrixPoints(st, 1, kPoints);
        benchmark::DoNotOptimize(st.SpectralResults[kPolS][kQtyR][1][kPoints]);
    }
    report(state, st);
}

void runPlain(benchmark::State& state, DesignState& st)
{
    for (auto _ : state) {
        for (int m = 1; m <= kPoints; ++m) {
            st.PointIndex = m;
            Matrix(st);
        }
        benchmark::DoNotOptimize(st.SpectralResults[kPolS][kQtyR][1][kPoints]);
    }
    report(state, st);
}

void BM_A_QuarterWave21(benchmark::State& state)
{
    auto st = stackA();
    runPoints(state, *st);
}
void BM_A_QuarterWave21_Plain(benchmark::State& state)
{
    auto st = stackA();
    runPlain(state, *st);
}
void BM_B_ThreeMaterials60(benchmark::State& state)
{
    auto st = stackB(false);
    runPoints(state, *st);
}
void BM_B_ThreeMaterials60_Plain(benchmark::State& state)
{
    auto st = stackB(false);
    runPlain(state, *st);
}
void BM_B_ThreeMaterials60_Distinct(benchmark::State& state)
{
    auto st = stackB(true);
    runPoints(state, *st);
}

// A 40-layer chip in the state a signal call leaves it for the growing layer's points: layers
// reversed (the growing layer first), kept products formed.
struct ChipBench
{
    std::unique_ptr<DesignState> st = std::make_unique<DesignState>();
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

} // namespace

BENCHMARK(BM_A_QuarterWave21);
BENCHMARK(BM_A_QuarterWave21_Plain);
BENCHMARK(BM_B_ThreeMaterials60);
BENCHMARK(BM_B_ThreeMaterials60_Plain);
BENCHMARK(BM_B_ThreeMaterials60_Distinct);
BENCHMARK(BM_C_MonitorFullProduct40);
BENCHMARK(BM_C_MonitorUpdate40);
BENCHMARK_MAIN();
