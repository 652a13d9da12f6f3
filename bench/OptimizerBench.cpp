// Thickness optimization speed: one merit-function evaluation (the weighted objective over every
// target, as each minimizer step calls it) and one redraw of the optimizer's spectrum. Each case
// runs next to the yardstick over the same work (_Yardstick, YardstickKernel.h: the plain kernel
// carrying [B; C] up from the substrate in std::complex). The ratios are printed after the table,
// and "vs_plain" is the largest difference of the model's values from the yardstick's.
//   (a) 40 layers 2.35 / 1.46 (all different thicknesses) on 1.52, all variable, 200 R targets
//       400..800 nm, normal incidence.
//   (b) as (a) at 45 degrees, mean of s and p, the high index absorbing (k = 0.01).
//   (c) as (a) with layers 1..20 fixed: their matrices come from the cache.
//   (d) the spectrum of design (a), 1001 points 400..800 nm; _Kernel is the many-point kernel alone
//       on the same points.
//   (e) as (b) with 60 layers; _Kernel is the many-point kernel alone on the same 60 layers and
//       200 target wavelengths (S and P), so the merit's overhead over the kernel reads as the
//       ratio of the two ratios.

#include "core/numerics/Regression.h"
#include "core/vurazo/Matrix.h"
#include "core/vurazo/OptimizerModel.h"

#include "vurazo/EngineTestSupport.h"
#include "AlternatingStack.h"
#include "YardstickKernel.h"
#include "YardstickRatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kLayers = 40;
constexpr int kTargets = 200;
constexpr int kPlotPoints = 1001;

struct Case
{
    double aoiDeg = 0.0;
    double kHigh = 0.0;
    int fixedLayers = 0;
    int layers = kLayers;
};

// The optimization of one case, prepared and registered as a fit would be.
struct Setup
{
    std::unique_ptr<DesignState> design = std::make_unique<DesignState>();
    FakeMaterials materials;
    NumericState copy = makeOptimizationCopy();
    OptimizationSession session;
    TVector X, Y, B, Bmin, Bmax, B2;
    Case c;

    explicit Setup(const Case& cs) : c(cs)
    {
        materials.add("Air", 1.0);
        materials.add("Glass", 1.52);
        materials.add("H", 2.35, cs.kHigh);
        materials.add("L", 1.46);
        design->IncidentMediumName = "Air";
        design->SubstrateName = "Glass";
        design->LayerCount[1] = cs.layers;
        design->DesignAOIRad = cs.aoiDeg * std::numbers::pi / 180.0;
        for (int i = 1; i <= cs.layers; ++i) {
            design->LayerMaterial[1][i] = i % 2 ? "H" : "L";
            design->LayerPhysicalThickness[1][i] = alternatingStackThickness(i);
            design->LayerOptimize[1][i] = i > cs.fixedLayers ? 1 : 0;
        }
        std::vector<OptimizationTarget> targets;
        for (int e = 0; e < kTargets; ++e)
            targets.push_back({400.0 + 400.0 * e / (kTargets - 1), cs.aoiDeg, 0, 0, 5.0, 1.0});
        connectOptimizationCopy(session, copy);
        prepareOptimization(session, *design, targets, 400.0, 800.0, kPlotPoints, materials, X, Y, B, Bmin,
                            Bmax);
        copy.externalModel.parameterCount = session.variableCount;
        const RegressionFunc value = [this](double x, const TVector& b) {
            return ThinFilmTargetValue(session, b, x);
        };
        const DerivativeProc none = [](const RegressionFunc&, double, double, const TVector&, TVector&) {};
        SetRegressionData(copy, value, none, 1, X, Y, session.weights, kTargets, 1, session.variableCount,
                          Bmin, Bmax);
        B2 = B;
        for (std::size_t p = 1; p < B2.size(); ++p)
            B2[p] += 0.001;
    }
};

// The yardstick (YardstickKernel.h) over the case's design at the target wavelengths: R of S and P.
struct PlainMerit
{
    std::unique_ptr<EngineState> st;
    YardstickKernel kernel;
    YardstickResult out{kTargets};

    explicit PlainMerit(const Case& c) : st(alternatingStackState(c.layers, c.aoiDeg, c.kHigh, kTargets)) {}
    // R at target e of the last run (the mean of S and P when tilted).
    double r(int e) const { return st->CalcAngle != 0.0 ? (out.rs[e] + out.rp[e]) / 2.0 : out.rs[e]; }
    double merit(const Setup& s)
    {
        kernel.run(*st, 1, kTargets, out);
        double sum = 0.0;
        for (int e = 1; e <= kTargets; ++e) {
            const double d = s.Y[e] - r(e);
            sum += s.session.weights[e] * d * d;
        }
        return sum;
    }
};

double largestModelDifference(Setup& s)
{
    PlainMerit plain(s.c);
    plain.merit(s);
    double worst = 0.0;
    for (int e = 1; e <= kTargets; ++e) {
        s.copy.RegressionPointIndex = e;
        const double model = ThinFilmTargetValue(s.session, s.B, s.X[e]);
        worst = std::max(worst, std::fabs(model - plain.r(e)));
    }
    return worst;
}

void runMerit(benchmark::State& state, const Case& c)
{
    Setup s(c);
    const double diff = largestModelDifference(s); // also fills the fixed layers' cache
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(SumSquaresObjective(s.copy, flip ? s.B2 : s.B));
    }
    state.counters["vs_plain"] = diff;
    state.counters["per_layer_target"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * c.layers * kTargets,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runMeritPlain(benchmark::State& state, const Case& c)
{
    Setup s(c);
    PlainMerit plain(c);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int i = 1; i <= c.layers; ++i)
            plain.st->LayerPhysicalThickness[1][i] = alternatingStackThickness(i) + (flip ? 0.001 : 0.0);
        benchmark::DoNotOptimize(plain.merit(s));
    }
}

void BM_A_Normal40(benchmark::State& state)
{
    runMerit(state, {});
}
void BM_A_Normal40_Yardstick(benchmark::State& state)
{
    runMeritPlain(state, {});
}
void BM_B_Oblique45Absorbing(benchmark::State& state)
{
    runMerit(state, {45.0, 0.01, 0});
}
void BM_B_Oblique45Absorbing_Yardstick(benchmark::State& state)
{
    runMeritPlain(state, {45.0, 0.01, 0});
}
const Case kOblique60{45.0, 0.01, 0, 60};

void BM_E_Oblique60(benchmark::State& state)
{
    runMerit(state, kOblique60);
}
void BM_E_Oblique60_Yardstick(benchmark::State& state)
{
    runMeritPlain(state, kOblique60);
}
// The many-point kernel on the design of (e) at the target wavelengths: R of S and P.
void BM_E_Oblique60_Kernel(benchmark::State& state)
{
    const Case& c = kOblique60;
    auto st = alternatingStackState(c.layers, c.aoiDeg, c.kHigh, kTargets);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int i = 1; i <= c.layers; ++i)
            st->LayerPhysicalThickness[1][i] = alternatingStackThickness(i) + (flip ? 0.001 : 0.0);
        MatrixPoints(*st, 1, kTargets);
        benchmark::DoNotOptimize(st->SpectralResults[kPolMean][kQtyR][1][kTargets]);
    }
}

void BM_C_Normal40Fixed20(benchmark::State& state)
{
    runMerit(state, {0.0, 0.0, 20});
}
void BM_C_Normal40Fixed20_Yardstick(benchmark::State& state)
{
    runMeritPlain(state, {0.0, 0.0, 20});
}

void BM_D_Spectrum1001(benchmark::State& state)
{
    Setup s({});
    optimizationSpectrum(s.session);
    auto st = alternatingStackState(kLayers, 0.0, 0.0, kPlotPoints);
    YardstickResult plain(kPlotPoints);
    YardstickKernel().run(*st, 1, kPlotPoints, plain);
    double worst = 0.0;
    for (int m = 1; m <= kPlotPoints; ++m)
        worst = std::max(worst, std::fabs(s.session.spectralResults[kPolS][kQtyR][m] - plain.rs[m]));
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int i = 1; i <= kLayers; ++i)
            s.design->LayerPhysicalThickness[1][i] = alternatingStackThickness(i) + (flip ? 0.001 : 0.0);
        optimizationSpectrum(s.session);
        benchmark::DoNotOptimize(s.session.spectralResults[kPolS][kQtyR][kPlotPoints]);
    }
    state.counters["vs_plain"] = worst;
}

void runSpectrumKernel(benchmark::State& state, bool plain)
{
    auto st = alternatingStackState(kLayers, 0.0, 0.0, kPlotPoints);
    YardstickKernel kernel;
    YardstickResult out(kPlotPoints);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int i = 1; i <= kLayers; ++i)
            st->LayerPhysicalThickness[1][i] = alternatingStackThickness(i) + (flip ? 0.001 : 0.0);
        if (plain) {
            kernel.run(*st, 1, kPlotPoints, out);
            benchmark::DoNotOptimize(out.rs[kPlotPoints]);
        } else {
            MatrixPoints(*st, 1, kPlotPoints);
            benchmark::DoNotOptimize(st->SpectralResults[kPolS][kQtyR][1][kPlotPoints]);
        }
    }
}
void BM_D_Spectrum1001_Yardstick(benchmark::State& state)
{
    runSpectrumKernel(state, true);
}
// The many-point kernel alone on the same design and points.
void BM_D_Spectrum1001_Kernel(benchmark::State& state)
{
    runSpectrumKernel(state, false);
}

} // namespace

BENCHMARK(BM_A_Normal40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_A_Normal40_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_B_Oblique45Absorbing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_B_Oblique45Absorbing_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C_Normal40Fixed20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C_Normal40Fixed20_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D_Spectrum1001)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D_Spectrum1001_Kernel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D_Spectrum1001_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_E_Oblique60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_E_Oblique60_Kernel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_E_Oblique60_Yardstick)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
