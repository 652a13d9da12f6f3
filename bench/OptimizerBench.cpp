// Thickness optimization speed: one merit-function evaluation (the weighted objective over every
// target, as each minimizer step calls it) and one redraw of the optimizer's spectrum. Each case
// runs next to a yardstick over the same work (_Yardstick): a plain scalar characteristic-matrix
// loop written the ordinary way (admittances once per material, one sincos and one exponential per
// layer, std::complex arithmetic, -O3 for this machine). The ratios are printed after the table,
// and "vs_plain" is the largest difference of the model's values from the yardstick's.
//   (a) 40 layers 2.35 / 1.46 (all different thicknesses) on 1.52, all variable, 200 R targets
//       400..800 nm, normal incidence.
//   (b) as (a) at 45 degrees, mean of s and p, the high index absorbing (k = 0.01).
//   (c) as (a) with layers 1..20 fixed: their matrices come from the cache.
//   (d) the spectrum of design (a), 1001 points 400..800 nm.
//   (e) as (b) with 60 layers; _Kernel is the many-point kernel alone on the same 60 layers and
//       200 target wavelengths (S and P), so the merit's overhead over the kernel reads as the
//       ratio of the two ratios.

#include "core/numerics/Regression.h"
#include "core/vurazo/Matrix.h"
#include "core/vurazo/OptimizerModel.h"

#include "vurazo/EngineTestSupport.h"
#include "AlternatingStack.h"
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

using C = std::complex<double>;

// The yardstick written the ordinary way: R of design at one wavelength and angle for s and p
// (mean when tilted), each material's admittances and their reciprocals once, cos and sin of each
// layer's phase from one real sincos and one exponential, no division in the layer loop.
double plainR(const DesignState& d, double kHigh, double lambdaUm, double aoiRad)
{
    const double a = std::sin(aoiRad);
    const double scale = std::numbers::pi / (lambdaUm * 500.0);
    auto admittance = [a](C index) {
        const C eta = std::sqrt(index * index - a * a);
        return C(std::fabs(eta.real()), eta.imag());
    };
    auto inverse = [](C z) { return std::conj(z) * (1.0 / std::norm(z)); };
    const C index[2] = {C(1.46, 0.0), C(2.35, -kHigh)}; // L, H
    C eta[2], y[2][2], invY[2][2];
    for (int u = 0; u < 2; ++u) {
        eta[u] = admittance(index[u]);
        y[0][u] = eta[u];
        invY[0][u] = inverse(eta[u]);
        y[1][u] = index[u] * index[u] * invY[0][u];
        invY[1][u] = inverse(y[1][u]);
    }
    double result[2];
    for (int pol = 0; pol < (aoiRad != 0.0 ? 2 : 1); ++pol) {
        C p11 = 1, p12 = 0, p21 = 0, p22 = 1;
        for (int l = 1; l <= d.LayerCount[1]; ++l) {
            const int u = l % 2;
            const C delta = eta[u] * (d.LayerPhysicalThickness[1][l] * scale);
            const double sx = std::sin(delta.real()), cx = std::cos(delta.real());
            const double e = std::exp(delta.imag()), ie = 1.0 / e;
            const double ch = 0.5 * (e + ie), sh = 0.5 * (e - ie);
            const C c(cx * ch, -sx * sh), is(-cx * sh, sx * ch); // cos delta, i sin delta
            const C m12 = is * invY[pol][u], m21 = is * y[pol][u];
            const C n11 = p11 * c + p12 * m21, n12 = p11 * m12 + p12 * c;
            const C n21 = p21 * c + p22 * m21, n22 = p21 * m12 + p22 * c;
            p11 = n11, p12 = n12, p21 = n21, p22 = n22;
        }
        const C etaX0 = admittance(C(1.52));
        const C etaX = pol == 0 ? etaX0 : C(1.52 * 1.52) * inverse(etaX0);
        const double y0 = pol == 0 ? std::cos(aoiRad) : 1.0 / std::cos(aoiRad);
        const C b = p11 + p12 * etaX, cc = p21 + p22 * etaX;
        result[pol] = std::norm(y0 * b - cc) / std::norm(y0 * b + cc);
    }
    return aoiRad != 0.0 ? (result[0] + result[1]) / 2.0 : result[0];
}

double plainMerit(const Setup& s)
{
    double sum = 0.0;
    for (int e = 1; e <= kTargets; ++e) {
        const double r = s.Y[e] - plainR(*s.design, s.c.kHigh, s.X[e], s.design->DesignAOIRad);
        sum += s.session.weights[e] * r * r;
    }
    return sum;
}

double largestModelDifference(Setup& s)
{
    double worst = 0.0;
    for (int e = 1; e <= kTargets; ++e) {
        s.copy.RegressionPointIndex = e;
        const double model = ThinFilmTargetValue(s.session, s.B, s.X[e]);
        worst =
            std::max(worst, std::fabs(model - plainR(*s.design, s.c.kHigh, s.X[e], s.design->DesignAOIRad)));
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
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int i = 1; i <= c.layers; ++i)
            s.design->LayerPhysicalThickness[1][i] = alternatingStackThickness(i) + (flip ? 0.001 : 0.0);
        benchmark::DoNotOptimize(plainMerit(s));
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
    double worst = 0.0;
    for (int m = 1; m <= kPlotPoints; ++m)
        worst = std::max(worst, std::fabs(s.session.spectralResults[kPolS][kQtyR][m] -
                                          plainR(*s.design, 0.0, s.session.plot.lambdaUm[m], 0.0)));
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

void BM_D_Spectrum1001_Yardstick(benchmark::State& state)
{
    Setup s({});
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int i = 1; i <= kLayers; ++i)
            s.design->LayerPhysicalThickness[1][i] = alternatingStackThickness(i) + (flip ? 0.001 : 0.0);
        double sum = 0.0;
        for (int m = 1; m <= kPlotPoints; ++m)
            sum += plainR(*s.design, 0.0, s.session.plot.lambdaUm[m], 0.0);
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_A_Normal40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_A_Normal40_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_B_Oblique45Absorbing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_B_Oblique45Absorbing_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C_Normal40Fixed20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C_Normal40Fixed20_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D_Spectrum1001)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D_Spectrum1001_Yardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_E_Oblique60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_E_Oblique60_Kernel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_E_Oblique60_Yardstick)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
