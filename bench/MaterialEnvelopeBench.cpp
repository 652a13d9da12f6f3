// The material manager's bare-substrate curve and the envelope extraction core.
#include "core/vurazo/FilmOnSubstrateModel.h"
#include "materials/EnvelopeExtraction.h"
#include "materials/TurningPoints.h"
#include "vurazo/EngineTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times two computations on a film model with air and 1.52 glass, each benchmark building its own
// Sample so that no settings pass between them. The first runs the model's main program inside the
// timed loop. The second synthesises a coated-sample curve and picks its turning points before
// timing starts, so its loop measures the extraction alone.
struct Sample
{
    // Must stay above model, which is constructed from it and mats; members initialise in
    // declaration order.
    std::unique_ptr<EngineState> st = std::make_unique<EngineState>();
    FakeMaterials mats;
    FilmOnSubstrateModel model{*st, mats};
    Sample()
    {
        mats.add("AIR", 1.0);
        mats.add("GLASS", 1.52);
        model.SubstrateEntryName = "GLASS";
        model.PolarizationIndex = 2;
    }
};

void BareSubstrateCurve(benchmark::State& state)
{
    Sample s;
    s.model.XAxisMinNm = 400;
    s.model.XAxisMaxNm = 900;
    s.model.MasuAOI = 45;
    for (auto _ : state) {
        // Set again on each pass, so every call starts from the same values whatever the last one
        // left.
        s.model.MasuAtGivenPoints = false;
        s.model.MasuSideCount = 2;
        s.model.MasuFilmLayers = 0;
        s.model.MasuPointCount = 251;
        benchmark::DoNotOptimize(s.model.MainProgram_MASU());
    }
}
BENCHMARK(BareSubstrateCurve)->Unit(benchmark::kMillisecond);

// Nine turning points of a dispersive absorbing film (800 nm).
void ExtractionCore(benchmark::State& state)
{
    Sample s;
    FilmOnSubstrateComputation computation(s.model);
    const auto n = [](double um) { return 2.0 + 0.02 / (um * um); };
    std::vector<CurvePoint> curve;
    // Chunks 0 to 9 hold 1000 points each; the eleventh holds only i = 10000, at 900 nm.
    for (int chunk = 0; chunk < 11; ++chunk) {
        std::vector<double> l, ns, ks;
        for (int i = chunk * 1000; i < std::min(10001, (chunk + 1) * 1000); ++i) {
            l.push_back(400 + 0.05 * i);
            ns.push_back(n(l.back() / 1000));
            ks.push_back(1e-3);
        }
        if (l.empty())
            break;
        const auto t = computation.coatedSample(l, ns, ks, 800);
        for (std::size_t i = 0; i < l.size(); ++i)
            curve.push_back({l[i], t[i]});
    }
    TurningPointSet set;
    for (int m = 8; m <= 16; ++m) {
        // Bisects for the wavelength where 4nd/λ equals the order; that ratio falls as wavelength
        // grows, so a larger order gives the window's shorter end.
        const auto at = [&](double order) {
            double lo = 300, hi = 2000;
            for (int i = 0; i < 60; ++i) {
                const double mid = (lo + hi) / 2;
                (4 * n(mid / 1000) * 800 / mid > order ? lo : hi) = mid;
            }
            return lo;
        };
        const auto w = visibleWindow(curve, at(m + 0.15), at(m - 0.15));
        const auto i = findExtremum(curve, *w, m % 2 ? ExtremumMode::Minimum : ExtremumMode::Maximum);
        set.add(curve[static_cast<std::size_t>(*i)]);
    }
    for (auto _ : state) {
        EnvelopeExtraction ex(computation);
        benchmark::DoNotOptimize(ex.run({set.points, curve, true, false}));
    }
}
BENCHMARK(ExtractionCore)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
