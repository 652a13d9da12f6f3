#include "core/vurazo/OptimizerModel.h"

#include "core/numerics/Regression.h"
#include "core/vurazo/Matrix.h"

#include "EngineTestSupport.h"
#include "KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace {

struct OptLayer
{
    std::string material;
    double n = 1.0, k = 0.0, thicknessNm = 0.0;
    int optimize = 1;
};

// Air over glass 1.52, the layers on side 1, a session connected to a fresh optimization copy.
struct OptFixture
{
    std::unique_ptr<DesignState> design = std::make_unique<DesignState>();
    FakeMaterials materials;
    NumericState copy = makeOptimizationCopy();
    OptimizationSession s;
    TVector X, Y, B, Bmin, Bmax;
    std::map<std::string, FakeMaterials::Nk> dispersive; // materials whose n, k vary with the wavelength

    void build(const std::vector<OptLayer>& layers, const std::vector<OptimizationTarget>& targets,
               double aoiDeg = 0.0, int plotPoints = 0, double plotMin = 400.0, double plotMax = 800.0)
    {
        materials.add("Air", 1.0);
        materials.add("Glass", 1.52);
        design->IncidentMediumName = "Air";
        design->SubstrateName = "Glass";
        design->DesignAOIRad = aoiDeg * std::numbers::pi / 180.0;
        design->LayerCount[1] = static_cast<int>(layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i) {
            materials.add(layers[i].material, layers[i].n, layers[i].k);
            if (dispersive.count(layers[i].material))
                materials.add(layers[i].material, dispersive.at(layers[i].material));
            design->LayerMaterial[1][i + 1] = layers[i].material;
            design->LayerPhysicalThickness[1][i + 1] = layers[i].thicknessNm;
            design->LayerOptimize[1][i + 1] = layers[i].optimize;
        }
        connectOptimizationCopy(s, copy);
        prepareOptimization(s, *design, targets, plotMin, plotMax, plotPoints, materials, X, Y, B, Bmin,
                            Bmax);
    }

    double value(int e)
    {
        copy.RegressionPointIndex = e;
        return ThinFilmTargetValue(s, B, X[e]);
    }
};

// Records what the copy shows in the window.
struct RecordingObserver : OptimizationObserver
{
    bool onTop = true;
    std::vector<int> progress;
    std::vector<double> merits;
    std::vector<std::int64_t> charts;
    std::vector<std::tuple<int, double, double, bool>> rows;
    int pumps = 0;
    std::int64_t* clock = nullptr;
    std::function<void()> onPump;

    bool windowOnTop() override { return onTop; }
    void layerThickness(int layer, double start, double current) override
    {
        rows.emplace_back(layer, start, current, start != 0.0);
    }
    void iterationDone(int iteration, double merit) override
    {
        progress.push_back(iteration);
        merits.push_back(merit);
    }
    void redrawChart() override { charts.push_back(clock ? *clock : 0); }
    void processMessages() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }
};

constexpr double kQuarterWave = 550.0 / (4.0 * 1.38);
const double kArMinimum = std::pow((1.52 - 1.38 * 1.38) / (1.52 + 1.38 * 1.38), 2);

} // namespace

TEST(OptimizerModel, AntireflectionLayerReachesTheQuarterWave)
{
    struct Case
    {
        int method;
        double tol, start;
    };
    for (const Case c : {Case{1, 0.01, 80.0}, Case{2, 1e-8, 80.0}, Case{1, 0.01, 0.0}}) {
        SCOPED_TRACE(c.method * 1000 + c.start);
        OptFixture f;
        f.build({{"MgF", 1.38, 0.0, c.start}}, {{550.0, 0.0, 0, 0, 0.0, 1.0}});
        SetFitMethod(f.copy, static_cast<std::uint8_t>(c.method));
        OptimizationFitResult out;
        EXPECT_EQ(runOptimizationFit(f.s, f.X, f.Y, 1000, c.tol, false, f.B, f.Bmin, f.Bmax, out), 0);
        EXPECT_NEAR(f.B[1], kQuarterWave, 0.1);
        EXPECT_NEAR(f.value(1), kArMinimum, 1e-6);
        EXPECT_EQ(f.design->LayerPhysicalThickness[1][1], f.B[1]);
    }
    OptFixture f;
    f.build({{"MgF", 1.38, 0.0, 80.0}}, {{550.0, 0.0, 0, 0, 0.0, 1.0}});
    f.B[1] = kQuarterWave;
    EXPECT_NEAR(f.value(1), kArMinimum, 1e-12);
    EXPECT_NEAR(kArMinimum, 0.0126008, 1e-7);
}

TEST(OptimizerModel, MatchesTheEngineKernel)
{
    const std::vector<TestLayer> stack = {
        {"H", 2.1, 0.0, 70.0},  {"A", 1.9, 0.05, 83.0}, {"L", 1.46, 0.0, 94.0}, {"H", 2.1, 0.0, 140.0},
        {"A", 1.9, 0.05, 83.0}, {"L", 1.46, 0.0, 0.0},  {"H", 2.1, 0.0, 55.0},  {"L", 1.46, 0.0, 120.0},
        {"A", 1.9, 0.05, 20.0}, {"L", 1.46, 0.0, 94.0}};
    std::vector<OptLayer> layers;
    for (std::size_t i = 0; i < stack.size(); ++i)
        layers.push_back(
            {stack[i].material, stack[i].n, stack[i].k, stack[i].thicknessNm, static_cast<int>(i % 2)});
    std::vector<OptimizationTarget> targets;
    for (double angle : {0.0, 45.0})
        for (int type : {0, 1})
            for (int polar : {0, 1, 2})
                targets.push_back({600.0, angle, type, polar, 0.0, 1.0});
    OptFixture f;
    f.build(layers, targets);
    for (int pass = 0; pass < 2; ++pass) // the second pass takes the fixed layers from the cache
        for (int e = 1; e <= static_cast<int>(targets.size()); ++e) {
            const OptimizationTarget& t = targets[e - 1];
            auto st = std::make_unique<EngineState>();
            st->SideCount = 2;
            setUpStack(*st, 1.0, stack, 1.52, 0.0, 0.6, t.angleDeg * std::numbers::pi / 180.0);
            Matrix(*st);
            const int pol = t.polar == 0 ? kPolMean : t.polar == 1 ? kPolS : kPolP;
            const double expected = st->SpectralResults[pol][t.type == 0 ? kQtyR : kQtyT][1][1];
            EXPECT_NEAR(f.value(e), expected, 1e-12) << "target " << e << " pass " << pass;
        }
}

// A sweep over the targets forms all of them at once; a call out of order takes one target at a
// time. Both give the same values, lossless or absorbing, tilted or not, with an opaque layer, with
// products cut off at some targets and not at others, with a layer absorbing at some wavelengths
// only, and when the fixed layers were first formed one target at a time. Targets of one angle
// are swept by carrying [B; C] where no layer is opaque.
TEST(OptimizerModel, TargetSweepEqualsSingleTargets)
{
    struct Case
    {
        const char* label;
        std::vector<OptLayer> layers;
        bool singleFirst = false;
        bool relative = false; // transmittances near 1e-40 are compared relative to their size
        double angleDeg = -1.0; // every target's angle; -1: angles from 0 to 45 degrees
        bool carried = false;   // the later sweeps carry [B; C]
    };
    std::vector<OptLayer> lossless, absorbing, opaque, cutOff, partly;
    for (int i = 1; i <= 23; ++i) {
        lossless.push_back({i % 2 ? "H" : "L", i % 2 ? 2.35 : 1.46, 0.0, 60.0 + 3.7 * i, i % 3 ? 1 : 0});
        absorbing.push_back({i % 3 ? "L" : "A", i % 3 ? 1.46 : 1.9, i % 3 ? 0.0 : 0.05, 50.0 + 4.1 * i, 1});
        partly.push_back({i % 2 ? "D" : "L", i % 2 ? 2.0 : 1.46, 0.0, 70.0 + 2.3 * i, i % 4 ? 1 : 0});
    }
    opaque = lossless;
    opaque[4] = {"M", 2.0, 0.5, 4000.0, 0};
    // Five opaque layers: |P11| passes 1e40 at the short wavelengths only.
    for (int i = 1; i <= 10; ++i)
        cutOff.push_back(
            {i % 2 ? "M" : "L", i % 2 ? 2.0 : 1.46, i % 2 ? 0.5 : 0.0, i % 2 ? 4000.0 : 90.0, i % 3 ? 1 : 0});
    for (const Case& c : {Case{"lossless", lossless}, Case{"absorbing", absorbing}, Case{"opaque", opaque},
                          Case{"cut off", cutOff, false, true}, Case{"partly absorbing", partly},
                          Case{"absorbing, single target first", absorbing, true},
                          Case{"lossless, normal incidence", lossless, false, false, 0.0, true},
                          Case{"absorbing, 45 degrees", absorbing, false, false, 45.0, true},
                          Case{"absorbing, single target first, 45 degrees", absorbing, true, false, 45.0, true},
                          Case{"partly absorbing, 30 degrees", partly, false, false, 30.0, true},
                          Case{"opaque, 45 degrees", opaque, false, false, 45.0, false},
                          Case{"cut off, normal incidence", cutOff, false, true, 0.0, false}}) {
        SCOPED_TRACE(c.label);
        std::vector<OptimizationTarget> targets;
        for (int e = 0; e < 19; ++e) {
            const double angle = c.angleDeg >= 0.0 ? c.angleDeg : e % 3 == 0 ? 0.0 : 15.0 * (e % 4);
            targets.push_back({400.0 + 21.0 * e, angle, e % 2, e % 3, 10.0, 1.0});
        }
        OptFixture f;
        f.dispersive["D"] = [](double um, double& n, double& k) { n = 2.0, k = um < 0.6 ? 0.02 : 0.0; };
        f.build(c.layers, targets);
        const int n = static_cast<int>(targets.size());
        if (c.singleFirst)
            (void)f.value(n);        // the fixed layers' matrices are formed one target at a time
        for (int e = 1; e <= n; ++e) // in order once: the fixed layers' matrices are kept
            (void)f.value(e);
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t p = 1; p < f.B.size(); ++p)
                f.B[p] += 1.5;
            std::vector<double> single(n + 1);
            for (int e = n; e >= 1; --e)
                single[e] = f.value(e);
            for (std::size_t p = 1; p < f.B.size(); ++p)
                f.B[p] += 0.25;
            for (int e = n; e >= 2; --e)
                single[e] = f.value(e);
            (void)f.value(n);
            single[1] = f.value(1); // starts a sweep of every target at these thicknesses
            for (int e = 2; e <= n; ++e)
                ASSERT_NEAR(f.value(e), single[e], c.relative ? 1e-10 * std::fabs(single[e]) : 1e-12)
                    << "target " << e << " pass " << pass;
            EXPECT_EQ(!f.s.fit.carryOut.empty(), c.carried);
        }
    }
}

TEST(OptimizerModel, ThickAbsorbingLayerIsOpaqueNotAmplifying)
{
    OptFixture f;
    f.build({{"M", 2.0, 0.5, 4000.0}}, {{500.0, 0.0, 0, 0, 0.0, 1.0}, {500.0, 0.0, 1, 0, 0.0, 1.0}}, 0.0, 3,
            500.0, 500.0);
    const double bare = (1.0 + 0.25) / (9.0 + 0.25);
    EXPECT_NEAR(bare, 0.1351, 1e-4);
    EXPECT_NEAR(f.value(1), bare, 1e-3);
    EXPECT_LT(f.value(2), 1e-6);
    // The spectrum's guard gives the same opaque layer.
    optimizationSpectrum(f.s);
    EXPECT_NEAR(f.s.spectralResults[kPolS][kQtyR][1], bare, 1e-3);
}

TEST(OptimizerModel, EdgeCases)
{
    // A 0 degree target: s, p and mean agree whatever the polarization asks.
    {
        OptFixture f;
        f.build({{"H", 2.35, 0.0, 60.0}, {"L", 1.46, 0.01, 90.0}},
                {{550.0, 0.0, 0, 0, 0, 1}, {550.0, 0.0, 0, 1, 0, 1}, {550.0, 0.0, 0, 2, 0, 1}});
        EXPECT_EQ(f.value(1), f.value(2));
        EXPECT_EQ(f.value(3), f.value(2));
    }
    // The second of two equal layers (same values, same thickness) copies the first's matrices.
    {
        OptFixture f;
        f.build({{"H", 2.35, 0.0, 60.0}, {"L", 1.46, 0.0, 90.0}, {"H2", 2.35, 0.0, 60.0}},
                {{550.0, 30.0, 0, 0, 0, 1}});
        (void)f.value(1);
        f.B[1] += 1.0, f.B[3] += 1.0;
        (void)f.value(1); // right after the first target: one target at a time
        ASSERT_EQ(f.s.fit.identical[3], 1);
        const LayerMatrix& a = f.s.fit.matP[f.s.fit.at(1, 1)];
        const LayerMatrix& b = f.s.fit.matP[f.s.fit.at(1, 3)];
        EXPECT_EQ(a.m12i, b.m12i);
        EXPECT_EQ(a.m11r, b.m11r);
    }
    // After the last target a fixed layer's change has no effect until the cache is reset; type 2
    // gives 0.
    {
        OptFixture f;
        f.build({{"H", 2.35, 0.0, 60.0, 0}, {"L", 1.46, 0.0, 90.0}},
                {{500.0, 0.0, 0, 0, 0, 1}, {600.0, 0.0, 0, 0, 0, 1}, {600.0, 0.0, 2, 0, 0, 1}});
        const double before = f.value(1);
        EXPECT_EQ(f.value(3), 0.0);
        f.design->LayerPhysicalThickness[1][1] = 120.0;
        EXPECT_EQ(f.value(1), before);
        f.s.fit.cacheIndex = 0;
        EXPECT_NE(f.value(1), before);
    }
    // Column 6 is left alone for a layer starting at 0 nm; nothing is written with another window on top.
    {
        OptFixture f;
        RecordingObserver obs;
        f.s.observer = &obs;
        f.build({{"H", 2.35, 0.0, 0.0}, {"L", 1.46, 0.0, 90.0}}, {{550.0, 0.0, 0, 0, 0, 1}});
        f.B[1] = 12.0;
        f.B[2] = 99.0;
        (void)f.value(1);
        ASSERT_EQ(obs.rows.size(), 2u);
        EXPECT_EQ(obs.rows[0], std::make_tuple(1, 0.0, 12.0, false));
        EXPECT_EQ(obs.rows[1], std::make_tuple(2, 90.0, 99.0, true));
        obs.onTop = false;
        (void)f.value(1);
        EXPECT_EQ(obs.rows.size(), 2u);
    }
}

TEST(OptimizerSpectrum, PointsFollowTheDesignAndKeepValuesWhenHidden)
{
    const std::vector<TestLayer> stack = {
        {"H", 2.35, 0.0, 60.0}, {"A", 1.9, 0.05, 83.0}, {"L", 1.46, 0.0, 94.0}};
    for (double aoi : {0.0, 45.0}) {
        OptFixture f;
        RecordingObserver obs;
        f.s.observer = &obs;
        std::vector<OptLayer> layers;
        for (const TestLayer& l : stack)
            layers.push_back({l.material, l.n, l.k, l.thicknessNm, 1});
        f.build(layers, {{550.0, 0.0, 0, 0, 0, 1}}, aoi, 5, 400.0, 800.0);
        for (int rt : {0, 1}) {
            f.s.rtPlot = rt;
            optimizationSpectrum(f.s);
            for (int m = 1; m <= 5; ++m) {
                auto st = std::make_unique<EngineState>();
                st->SideCount = 2;
                setUpStack(*st, 1.0, stack, 1.52, 0.0, (400.0 + 100.0 * (m - 1)) / 1000.0,
                           f.design->DesignAOIRad);
                Matrix(*st);
                const int q = rt == 0 ? kQtyR : kQtyT;
                for (int pol : {kPolS, kPolP, kPolMean})
                    EXPECT_NEAR(f.s.spectralResults[pol][q][m], st->SpectralResults[pol][q][1][1], 1e-12);
                if (aoi == 0.0) {
                    EXPECT_EQ(f.s.spectralResults[kPolP][q][m], f.s.spectralResults[kPolS][q][m]);
                }
            }
        }
        EXPECT_EQ(f.s.plot.cacheIndex, 5);
        // With another window on top the results stay as they were.
        const auto kept = f.s.spectralResults;
        obs.onTop = false;
        f.design->LayerPhysicalThickness[1][1] = 200.0;
        optimizationSpectrum(f.s);
        EXPECT_EQ(f.s.spectralResults, kept);
    }
}

TEST(OptimizationCopy, ReportsProgressAndRedrawsTheChartAtMostOncePerSecond)
{
    OptFixture f;
    RecordingObserver obs;
    std::int64_t clock = 0;
    obs.clock = &clock;
    f.s.observer = &obs;
    f.s.clockMs = [&clock] { return clock += 300; };
    f.build({{"MgF", 1.38, 0.0, 80.0}, {"H", 2.35, 0.0, 20.0}},
            {{550.0, 0.0, 0, 0, 0.0, 1.0}, {450.0, 0.0, 0, 0, 0.0, 1.0}});
    EXPECT_EQ(GetFitMethod(f.copy), 1);
    OptimizationFitResult out;
    EXPECT_EQ(runOptimizationFit(f.s, f.X, f.Y, 30, 1e-30, false, f.B, f.Bmin, f.Bmax, out), 0);
    ASSERT_GE(obs.charts.size(), 3u);
    for (std::size_t i = 2; i < obs.charts.size(); ++i) // the first redraw is the start's
        EXPECT_GT(obs.charts[i] - obs.charts[i - 1], 1000);
    EXPECT_EQ(obs.progress.front(), 1);
    EXPECT_EQ(obs.progress.back(), 30);
    EXPECT_EQ(obs.progress.size(), 30u);
    EXPECT_EQ(f.s.lastIteration, 30);
    EXPECT_EQ(f.s.lastMerit, obs.merits.back());
    EXPECT_TRUE(f.s.started);
}

TEST(OptimizationCopy, PauseResumeHiddenWindowAndSecondRun)
{
    // Paused at the start of iteration 60, a Simplex resumes at 60 and makes at most 41 more.
    {
        OptFixture f;
        RecordingObserver obs;
        f.s.observer = &obs;
        Progress run;
        f.s.progress = &run;
        obs.onPump = [&] {
            if (obs.progress.back() == 60)
                run.requestCancel();
        };
        f.build({{"MgF", 1.38, 0.0, 80.0}, {"H", 2.35, 0.0, 20.0}},
                {{550.0, 0.0, 0, 0, 0.0, 1.0}, {450.0, 0.0, 0, 0, 0.0, 1.0}});
        OptimizationFitResult out;
        EXPECT_EQ(runOptimizationFit(f.s, f.X, f.Y, 100, 1e-30, false, f.B, f.Bmin, f.Bmax, out), 0);
        EXPECT_EQ(f.copy.nextIteration, 60);
        // The run's progress counts the iterations of the limit.
        EXPECT_EQ(run.value().step, 60);
        EXPECT_EQ(run.value().total, 100);
        obs.progress.clear();
        obs.onPump = nullptr;
        EXPECT_EQ(runOptimizationFit(f.s, f.X, f.Y, 100, 1e-30, true, f.B, f.Bmin, f.Bmax, out), 0);
        EXPECT_EQ(obs.progress.front(), 60);
        EXPECT_LE(obs.progress.size(), 41u);
    }
    // With another child active: no status, progress or chart, Pause still honoured.
    {
        OptFixture f;
        RecordingObserver obs;
        obs.onTop = false;
        f.s.observer = &obs;
        Progress run;
        f.s.progress = &run;
        obs.onPump = [&] {
            if (obs.pumps == 5)
                run.requestCancel();
        };
        f.build({{"MgF", 1.38, 0.0, 80.0}}, {{550.0, 0.0, 0, 0, 0.0, 1.0}});
        OptimizationFitResult out;
        EXPECT_EQ(runOptimizationFit(f.s, f.X, f.Y, 100, 1e-30, false, f.B, f.Bmin, f.Bmax, out), 0);
        EXPECT_EQ(obs.pumps, 5);
        EXPECT_TRUE(obs.merits.empty());
        EXPECT_TRUE(obs.progress.empty());
        EXPECT_TRUE(obs.charts.empty());
        EXPECT_TRUE(obs.rows.empty());
    }
    // A second run started from the message pump is refused; the first goes on.
    {
        OptFixture f;
        RecordingObserver obs;
        f.s.observer = &obs;
        int refused = 0;
        obs.onPump = [&] {
            TVector b = f.B;
            OptimizationFitResult inner;
            try {
                (void)runOptimizationFit(f.s, f.X, f.Y, 10, 0.01, false, b, f.Bmin, f.Bmax, inner);
            } catch (const FitAlreadyRunning&) {
                ++refused;
            }
        };
        f.build({{"MgF", 1.38, 0.0, 80.0}}, {{550.0, 0.0, 0, 0, 0.0, 1.0}});
        OptimizationFitResult out;
        EXPECT_EQ(runOptimizationFit(f.s, f.X, f.Y, 1000, 0.01, false, f.B, f.Bmin, f.Bmax, out), 0);
        EXPECT_EQ(refused, obs.pumps);
        EXPECT_GT(refused, 0);
        EXPECT_NEAR(f.B[1], kQuarterWave, 0.1);
        EXPECT_FALSE(f.copy.fitActive);
    }
}

TEST(OptimizationCopy, MinimizerCodeReachesTheCaller)
{
    // A layer matched to the substrate leaves R unchanged: Marquardt's normal equations are singular.
    OptFixture f;
    f.build({{"Match", 1.52, 0.0, 50.0}}, {{550.0, 0.0, 0, 0, 1.0, 1.0}});
    SetFitMethod(f.copy, 0);
    OptimizationFitResult out;
    EXPECT_EQ(runOptimizationFit(f.s, f.X, f.Y, 100, 0.001, false, f.B, f.Bmin, f.Bmax, out), -1);
    EXPECT_EQ(f.B[1], 50.0);
}
