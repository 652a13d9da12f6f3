// Thickness optimization speed: one merit-function evaluation (the weighted objective over every
// target, as each minimizer step calls it) and one redraw of the optimizer's spectrum. Each case
// runs next to a plain std::complex characteristic-matrix loop over the same work (_Plain); the
// ratios are printed after the table, and "vs_plain" is the largest difference of the model's
// values from the plain loop's.
//   (a) 40 layers 2.35 / 1.46 (all different thicknesses) on 1.52, all variable, 200 R targets
//       400..800 nm, normal incidence.
//   (b) as (a) at 45 degrees, mean of s and p, the high index absorbing (k = 0.01).
//   (c) as (a) with layers 1..20 fixed: their matrices come from the cache.
//   (d) the spectrum of design (a), 1001 points 400..800 nm.

#include "core/numerics/Regression.h"
#include "core/vurazo/OptimizerModel.h"

#include "vurazo/EngineTestSupport.h"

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
};

double thickness(int i)
{
    return 60.0 + 3.7 * i;
}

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
        design->LayerCount[1] = kLayers;
        design->DesignAOIRad = cs.aoiDeg * std::numbers::pi / 180.0;
        for (int i = 1; i <= kLayers; ++i) {
            design->LayerMaterial[1][i] = i % 2 ? "H" : "L";
            design->LayerPhysicalThickness[1][i] = thickness(i);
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

// Plain loop: R of design at one wavelength and angle for s and p (mean when tilted).
double plainR(const DesignState& d, double kHigh, double lambdaUm, double aoiRad)
{
    const double a = std::sin(aoiRad);
    const C i(0, 1);
    double result[2];
    for (int pol = 0; pol < (aoiRad != 0.0 ? 2 : 1); ++pol) {
        C p11 = 1, p12 = 0, p21 = 0, p22 = 1;
        for (int l = 1; l <= d.LayerCount[1]; ++l) {
            const C N = l % 2 ? C(2.35, -kHigh) : C(1.46, 0.0);
            C eta = std::sqrt(N * N - a * a);
            eta = C(std::fabs(eta.real()), eta.imag());
            const C delta = eta * std::numbers::pi * d.LayerPhysicalThickness[1][l] / (lambdaUm * 500.0);
            const C y = pol == 0 ? eta : N * N / eta;
            const C c = std::cos(delta), s = std::sin(delta);
            const C m12 = i * s / y, m21 = i * y * s;
            const C n11 = p11 * c + p12 * m21, n12 = p11 * m12 + p12 * c;
            const C n21 = p21 * c + p22 * m21, n22 = p21 * m12 + p22 * c;
            p11 = n11, p12 = n12, p21 = n21, p22 = n22;
        }
        const C etaX0 = std::sqrt(C(1.52 * 1.52 - a * a));
        const C etaX = pol == 0 ? etaX0 : C(1.52 * 1.52) / etaX0;
        const double y0 = pol == 0 ? std::cos(aoiRad) : 1.0 / std::cos(aoiRad);
        const C b = p11 + p12 * etaX, cc = p21 + p22 * etaX;
        const C yy = cc / b;
        result[pol] = std::norm((y0 - yy) / (y0 + yy));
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
        benchmark::Counter(static_cast<double>(state.iterations()) * kLayers * kTargets,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runMeritPlain(benchmark::State& state, const Case& c)
{
    Setup s(c);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int i = 1; i <= kLayers; ++i)
            s.design->LayerPhysicalThickness[1][i] = thickness(i) + (flip ? 0.001 : 0.0);
        benchmark::DoNotOptimize(plainMerit(s));
    }
}

void BM_A_Normal40(benchmark::State& state)
{
    runMerit(state, {});
}
void BM_A_Normal40_Plain(benchmark::State& state)
{
    runMeritPlain(state, {});
}
void BM_B_Oblique45Absorbing(benchmark::State& state)
{
    runMerit(state, {45.0, 0.01, 0});
}
void BM_B_Oblique45Absorbing_Plain(benchmark::State& state)
{
    runMeritPlain(state, {45.0, 0.01, 0});
}
void BM_C_Normal40Fixed20(benchmark::State& state)
{
    runMerit(state, {0.0, 0.0, 20});
}
void BM_C_Normal40Fixed20_Plain(benchmark::State& state)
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
            s.design->LayerPhysicalThickness[1][i] = thickness(i) + (flip ? 0.001 : 0.0);
        optimizationSpectrum(s.session);
        benchmark::DoNotOptimize(s.session.spectralResults[kPolS][kQtyR][kPlotPoints]);
    }
    state.counters["vs_plain"] = worst;
}

void BM_D_Spectrum1001_Plain(benchmark::State& state)
{
    Setup s({});
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int i = 1; i <= kLayers; ++i)
            s.design->LayerPhysicalThickness[1][i] = thickness(i) + (flip ? 0.001 : 0.0);
        double sum = 0.0;
        for (int m = 1; m <= kPlotPoints; ++m)
            sum += plainR(*s.design, 0.0, s.session.plot.lambdaUm[m], 0.0);
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_A_Normal40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_A_Normal40_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_B_Oblique45Absorbing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_B_Oblique45Absorbing_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C_Normal40Fixed20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C_Normal40Fixed20_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D_Spectrum1001)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D_Spectrum1001_Plain)->Unit(benchmark::kMicrosecond);

namespace {

// The console table, then each case's time over its plain loop's in the same run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const std::string& name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    m_median[name] = r.GetAdjustedRealTime();
            } else {
                m_last[name] = r.GetAdjustedRealTime();
                if (std::find(m_order.begin(), m_order.end(), name) == m_order.end())
                    m_order.push_back(name);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::string plain = "_Plain";
        std::printf("\nTime as a ratio to the plain std::complex loop of the same case:\n");
        for (const std::string& name : m_order) {
            if (name.size() >= plain.size() &&
                name.compare(name.size() - plain.size(), plain.size(), plain) == 0)
                continue;
            if (std::find(m_order.begin(), m_order.end(), name + plain) == m_order.end())
                continue;
            std::printf("  %-32s %.3f\n", name.c_str(), value(name) / value(name + plain));
        }
        std::fflush(stdout);
    }

private:
    double value(const std::string& name) const
    {
        const auto m = m_median.find(name);
        return m != m_median.end() ? m->second : m_last.at(name);
    }
    std::map<std::string, double> m_median, m_last;
    std::vector<std::string> m_order;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
