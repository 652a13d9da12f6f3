#include "plant/model/LayerWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kNs = 1.52, kN = 2.0, kLambda = 550.0;

// Reflectance [%] of one non-absorbing layer (index kN, d nm) on the substrate at normal incidence
// from air: the closed form of a single film.
double singleLayerR(double d)
{
    const double r01 = (1.0 - kN) / (1.0 + kN), r12 = (kN - kNs) / (kN + kNs);
    const std::complex<double> phase = std::polar(1.0, -4.0 * std::numbers::pi * kN * d / kLambda);
    const std::complex<double> r = (r01 + r12 * phase) / (1.0 + r01 * r12 * phase);
    return 100.0 * std::norm(r);
}

struct Expected
{
    std::vector<LayerWatch::Point> turning;
    std::optional<double> quarterWaves;
    bool hasTurnFigures = true;
    int cycles = 0;
    std::optional<double> lastMin, lastMax, relative;
    unsigned relativeColor = 0;
    double tsv = 0.0;
    std::array<std::optional<double>, 3> tsc;
};

struct Case
{
    std::string name;
    LayerWatch::Setup setup;
    std::vector<double> signals; // at k * d / steps
    std::array<std::optional<double>, 3> windowSignals;
    Expected expected;
};

LayerWatch::Setup setup(double d, int steps, double q, double start, double rate = 0.0)
{
    LayerWatch::Setup s;
    s.thicknessNm = d;
    s.steps = steps;
    s.quarterWaveNm = q;
    s.startNm = start;
    s.rate = rate;
    return s;
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    {
        // The quarter wave falls on the second-last sample: the end parabola is symmetric about
        // the closed form's maximum, so the refined turn is the quarter wave itself.
        const double q = kLambda / (4.0 * kN);
        const int steps = 76;
        const double d = q * steps / (steps - 1);
        Case c{"QuarterWaveOnAChip", setup(d, steps, q, 12.5), {}, {}, {}};
        for (int k = 0; k <= steps; ++k)
            c.signals.push_back(singleLayerR(k * d / steps));
        const double atQuarter = 100.0 * std::pow((kNs - kN * kN) / (kNs + kN * kN), 2);
        const double bare = 100.0 * std::pow((1.0 - kNs) / (1.0 + kNs), 2);
        const double end = singleLayerR(d);
        c.expected.turning = {{12.5 + q, atQuarter}};
        c.expected.quarterWaves = d / q;
        c.expected.cycles = 1;
        c.expected.lastMax = atQuarter;
        c.expected.relative = std::fabs((atQuarter - end) / (atQuarter - bare)) * 100.0;
        c.expected.relativeColor = 0xFF0000;
        c.expected.tsv = atQuarter - bare;
        out.push_back(c);
    }
    {
        // Samples 8, 9, 7 at 2, 3, 4 nm: the parabola 9 - 0.5 t - 1.5 t^2 (t = x - 3) has its
        // vertex at t = -1/6, 9 + 1/24; it replaces the turn detected at 3 nm.
        Case c{"RefinedTurnIsTheParabolaVertex", setup(4.0, 4, 0.0, 100.0), {1, 5, 8, 9, 7}, {}, {}};
        const double vertex = 9.0 + 1.0 / 24.0;
        c.expected.turning = {{100.0 + 3.0 - 1.0 / 6.0, vertex}};
        c.expected.cycles = 1;
        c.expected.lastMax = vertex;
        c.expected.relative = (vertex - 7.0) / (vertex - 1.0) * 100.0;
        c.expected.relativeColor = 0xFF0000;
        c.expected.tsv = vertex - 1.0;
        out.push_back(c);
    }
    {
        // Layer 1 of a hand-worked pair: 40 nm in 4 steps, quarter wave 20 nm, rate 4 (0.4 nm/s):
        // turns at 10 (30), 20 (20) and 30 (25); the end parabola through 20, 25, 24 (x = 20, 30,
        // 40) has its vertex at 33 1/3 nm, 25 1/3, which replaces the turn at 30.
        Case c{"TwoLayersFirst", setup(40.0, 4, 20.0, 0.0, 4.0), {10, 30, 20, 25, 24}, {24.5, 25.0, 23.0}, {}};
        const double top = 25.0 + 1.0 / 3.0;
        c.expected.turning = {{10, 30}, {20, 20}, {33.0 + 1.0 / 3.0, top}};
        c.expected.quarterWaves = 2.0;
        c.expected.cycles = 3;
        c.expected.lastMin = 20.0;
        c.expected.lastMax = top;
        c.expected.relative = (top - 24.0) / (top - 20.0) * 100.0; // 25
        c.expected.relativeColor = 0xFF0000;
        c.expected.tsv = 20.0;
        c.expected.tsc = {0.5, 1.0, 1.0};
        out.push_back(c);
    }
    {
        // Layer 2 starts at 40 nm: 8 nm in 4 steps, no quarter wave, no rate. No detected turn;
        // the end parabola 20.5 - 0.3 t + 0.2 t^2 (t in steps from 6 nm) turns at t = 0.75, i.e.
        // 47.5 nm, at 20.3875: a minimum within the last two steps.
        Case c{"TwoLayersSecond", setup(8.0, 4, 0.0, 40.0), {24, 22, 21, 20.5, 20.4}, {}, {}};
        c.expected.turning = {{47.5, 20.3875}};
        c.expected.cycles = 1;
        c.expected.lastMin = 20.3875;
        c.expected.relative = (20.4 - 20.3875) / (24.0 - 20.3875) * 100.0;
        c.expected.relativeColor = 0x000080;
        c.expected.tsv = 24.0 - 20.3875;
        out.push_back(c);
    }
    {
        // Two samples (a Calculate): start and end only, no turning-point figures.
        Case c{"TwoSamplesGiveNoFigures", setup(30.0, 1, 15.0, 0.0, 2.0), {4, 9}, {8.0, 7.0, 6.0}, {}};
        c.expected.quarterWaves = 2.0;
        c.expected.hasTurnFigures = false;
        c.expected.tsc = {1.0, 2.0, 3.0};
        out.push_back(c);
    }
    return out;
}

void expectNear(const std::optional<double>& actual, const std::optional<double>& expected, const char* what,
                double tolerance = 1e-9)
{
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected)
        EXPECT_NEAR(*actual, *expected, tolerance) << what;
}

} // namespace

TEST(LayerWatch, TurningPointsAndFigures)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        LayerWatch watch(c.setup);
        const double h = c.setup.thicknessNm / c.setup.steps;
        bool refined = false;
        for (std::size_t k = 0; k < c.signals.size(); ++k) {
            const LayerWatch::SampleReport report = watch.addSample(k * h, c.signals[k]);
            if (report.refined)
                EXPECT_EQ(k + 1, c.signals.size()) << "refined before the last sample";
            refined = refined || report.refined;
        }
        EXPECT_EQ(refined, c.expected.hasTurnFigures);
        const std::vector<LayerWatch::Point>& turning = watch.turningPoints();
        ASSERT_EQ(turning.size(), c.expected.turning.size());
        for (std::size_t i = 0; i < turning.size(); ++i) {
            EXPECT_NEAR(turning[i].x, c.expected.turning[i].x, 1e-9) << i;
            EXPECT_NEAR(turning[i].y, c.expected.turning[i].y, 1e-9) << i;
        }
        // The window starts: d - rate * window / 10, where the layer is thick enough.
        const auto starts = watch.tscWindowStarts();
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(starts[w].has_value(), c.setup.rate > 0.0) << w;

        const LayerWatch::Figures f = watch.finish(c.windowSignals);
        EXPECT_EQ(f.startSignal, c.signals.front());
        EXPECT_EQ(f.endSignal, c.signals.back());
        expectNear(f.quarterWaves, c.expected.quarterWaves, "quarter waves");
        for (int w = 0; w < 3; ++w)
            expectNear(f.tsc[w], c.expected.tsc[w], "TSC");
        ASSERT_EQ(f.turns.has_value(), c.expected.hasTurnFigures);
        if (!f.turns)
            continue;
        EXPECT_EQ(f.turns->cycles, c.expected.cycles);
        expectNear(f.turns->lastMin, c.expected.lastMin, "last minimum");
        expectNear(f.turns->lastMax, c.expected.lastMax, "last maximum");
        // Relative divides by the swing, so the parabola's few 1e-10 show as more here.
        expectNear(f.turns->relative, c.expected.relative, "Relative", 1e-7);
        EXPECT_EQ(f.turns->relativeColor, c.expected.relativeColor);
        EXPECT_NEAR(f.turns->tsv, c.expected.tsv, 1e-9);
    }
}

// A window longer than the layer has no TSC.
TEST(LayerWatch, WindowLongerThanTheLayerHasNoStart)
{
    LayerWatch watch(setup(3.0, 1, 0.0, 0.0, 4.0)); // 0.4 nm/s: 2, 4, 6 nm
    const auto starts = watch.tscWindowStarts();
    ASSERT_TRUE(starts[0]);
    EXPECT_DOUBLE_EQ(*starts[0], 1.0);
    EXPECT_FALSE(starts[1]);
    EXPECT_FALSE(starts[2]);
}

// A layer of the film's material on the film: its signal continues the single film's from t0 on.
// It passes the film's first extremum (the quarter wave, a maximum) and ends near the second (the
// half wave, the bare substrate's minimum). Within two steps of the end, on either side, that
// minimum is the layer's second turn and the layer ends on it; further away the layer ends on a
// level after its one turn.
TEST(LayerWatch, ALayerEndingNearItsSecondExtremumEndsOnIt)
{
    const double q = kLambda / (4.0 * kN), t0 = 0.85 * q;
    const double atQuarter = 100.0 * std::pow((kNs - kN * kN) / (kNs + kN * kN), 2);
    const double bare = 100.0 * std::pow((1.0 - kNs) / (1.0 + kNs), 2);
    struct EndCase
    {
        const char* name;
        double endPastHalfWaveNm;
        int cycles;
    };
    const EndCase endCases[] = {
        {"EndsJustShortOfTheHalfWave", -0.3, 2},
        {"EndsJustPastTheHalfWave", 0.3, 2},
        {"EndsTwoStepsShort", -1.9, 2},
        {"EndsThreeStepsShort", -3.1, 1},
    };
    for (const EndCase& c : endCases) {
        SCOPED_TRACE(c.name);
        const double d = 2.0 * q + c.endPastHalfWaveNm - t0;
        const int steps = LayerWatch::samplingSteps(d);
        ASSERT_EQ(steps, 76); // one step is about 1.04 nm
        LayerWatch watch(setup(d, steps, q, 0.0));
        for (int k = 0; k <= steps; ++k)
            watch.addSample(k * d / steps, singleLayerR(t0 + k * d / steps));
        const LayerWatch::Figures f = watch.finish();
        ASSERT_TRUE(f.turns);
        EXPECT_EQ(f.turns->cycles, c.cycles);
        ASSERT_TRUE(f.turns->lastMax);
        EXPECT_NEAR(*f.turns->lastMax, atQuarter, 0.01);
        ASSERT_TRUE(f.turns->relative);
        if (c.cycles == 2) {
            // The end is on the minimum: its level is the turn itself, not a level at the peak.
            ASSERT_TRUE(f.turns->lastMin);
            EXPECT_NEAR(*f.turns->lastMin, bare, 0.01);
            EXPECT_LT(*f.turns->relative, 1.0);
            EXPECT_EQ(f.turns->relativeColor, 0x000080u);
        } else {
            EXPECT_FALSE(f.turns->lastMin);
            EXPECT_EQ(f.turns->relativeColor, 0xFF0000u);
        }
    }
}
