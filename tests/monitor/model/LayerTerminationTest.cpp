#include "monitor/model/optical/LayerTermination.h"

#include "common/GridSheet.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/optical/OpticalSignalFit.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace {

// Drives the evaluation with a fit made to give a chosen signal, slope and curvature at the tick.
struct TermRig
{
    MonitorState state;
    OpticalFitState fit;
    LayerTermination term{state};
    TerminationInputs in;

    TermRig()
    {
        state.OMStabilityFactor = 0.988;
        state.OMFitReady = true;
        state.Layer.OMSlopeLimit = 10.0;
        state.Layer.FullFitSlopeInUse = state.Layer.ShortFitSlopeInUse = true;
        fit.PDPCount = 20;
        fit.OMLocalFitCount = 6;
        // The newest samples' places, as evenly spaced samples give them.
        fit.PDPWindowMinutes = fit.PDPCount * 500.0 / 60000.0;
        fit.OMLocalWindowMinutes = fit.OMLocalFitCount * 500.0 / 60000.0;
        fit.OMFitOrder = 2;
        fit.OMLocalR2 = 0.0; // the window fit's slope is taken
        // The signal has swung far beyond its noise.
        fit.noiseKnown = true;
        fit.noiseSigma = 0.05;
        fit.signalSwing = 20.0;
        in.omTest = false;
        in.group0Active = true;
        in.row.cutoff = "Auto";
        in.row.relativeText = "10.00";
        in.row.relative = 10.0;
    }

    TerminationTick at(std::int64_t nowMs, double signal, double slope, double curvature)
    {
        // S(t) = a t^2 + b t + c extrapolated to one interval past the newest sample's place.
        const double t = fit.PDPWindowMinutes + 500.0 / 60000.0;
        const double a = curvature / 2.0;
        const double b = slope - 2.0 * a * t;
        const double c = signal - a * t * t - b * t;
        state.Layer.OMFitCoefficients = {c, b, a};
        fit.OMFitTimeMs = nowMs;
        in.nowMs = nowMs;
        in.depositTimerMs = nowMs;
        return term.tick(fit, in);
    }
};

struct Step
{
    double signal, slope;
};

} // namespace

TEST(LayerTermination, WaitsForAFitThenPrimesTheSignsOnce)
{
    TermRig rig;
    rig.state.OMFitReady = false;
    rig.in.omSignal = 12.345;
    TerminationTick t = rig.at(0, 10.0, 1.0, 0.0);
    EXPECT_FALSE(t.evaluated);
    EXPECT_EQ(t.signalText, "12.35");
    rig.state.OMFitReady = true;
    t = rig.at(200, 10.0, 1.0, 0.0);
    EXPECT_TRUE(t.primingTick);
    EXPECT_EQ(t.slope, 1.0);
    EXPECT_EQ(t.slopeBar, 900);
    // A sign change right after priming is judged: it counts as the first turning point.
    t = rig.at(400, 10.0, -1.0, -2.0);
    EXPECT_FALSE(t.primingTick);
    EXPECT_TRUE(t.turningPoint);
    EXPECT_FALSE(t.isMinimum);
    EXPECT_EQ(t.slopeColour, 0x0000FFu);
    EXPECT_EQ(rig.state.Layer.TurningPointCount, 1);
    // A negative extrapolation is used as 0.
    t = rig.at(600, -3.0, -1.0, 0.0);
    EXPECT_EQ(rig.state.TermSignal, 0.0);
    EXPECT_EQ(t.signalText, "0.00");
}

// Uneven samples move the newest one off the even grid: both fits are extrapolated from their
// newest sample's place to one interval past now.
TEST(LayerTermination, ExtrapolatesFromTheNewestSamplesPlace)
{
    TermRig rig;
    rig.fit.PDPWindowMinutes = 0.23;
    rig.fit.OMLocalWindowMinutes = 0.04;
    rig.state.Layer.OMFitCoefficients = {10.0, 2.0, -1.0};
    rig.fit.OMLocalFitCoefficients = {0.0, 3.0, -5.0};
    rig.fit.OMLocalR2 = 1.0; // the short fit's slope is shown
    rig.fit.OMFitTimeMs = 1000;
    rig.in.nowMs = rig.in.depositTimerMs = 1300;
    rig.term.tick(rig.fit, rig.in);
    const double t = 0.23 + 800.0 / 60000.0, tShort = 0.04 + 800.0 / 60000.0;
    EXPECT_NEAR(rig.state.TermSignal, 10.0 + 2.0 * t - t * t, 1e-12);
    EXPECT_NEAR(rig.term.termination().ShownSlope, 3.0 - 10.0 * tShort, 1e-12);
}

TEST(LayerTermination, TurningPointsCloserThanTheSpacingLimitAreNotCounted)
{
    // PDPCount 20 at 500 ms: a sign change must come more than 18,000 ms after the last one.
    for (const std::int64_t gap : {18000, 18001}) {
        TermRig rig;
        rig.in.row.cycles = 5;
        rig.at(0, 30.0, 1.0, 0.0);
        ASSERT_TRUE(rig.at(1000, 31.0, -1.0, -2.0).turningPoint);
        rig.in.holdRunning = false;
        const TerminationTick t = rig.at(1000 + gap, 28.0, 1.0, 2.0);
        EXPECT_EQ(t.turningPoint, gap == 18001) << gap;
        EXPECT_EQ(rig.state.Layer.TurningPointCount, gap == 18001 ? 2 : 1);
        if (gap == 18000) {
            EXPECT_EQ(t.sinceTurningText, "18000");
            EXPECT_TRUE(t.mark);
            EXPECT_EQ(rig.term.termination().MsSinceLastTurning, 18000);
        } else {
            EXPECT_TRUE(t.isMinimum);
            EXPECT_EQ(t.cycleText, "2 of 5");
            EXPECT_EQ(t.lastMinText, "28.00");
        }
    }
    // Samples that came late spread the window over more time (13 s for 20 samples), and the limit
    // with it.
    for (const std::int64_t gap : {23400, 23401}) {
        TermRig late;
        late.fit.PDPWindowMinutes = 13000.0 / 60000.0;
        late.in.row.cycles = 5;
        late.at(0, 30.0, 1.0, 0.0);
        ASSERT_TRUE(late.at(1000, 31.0, -1.0, -2.0).turningPoint);
        EXPECT_EQ(late.at(1000 + gap, 28.0, 1.0, 2.0).turningPoint, gap == 23401) << gap;
    }
    // Too early while the display hold runs: no text and no mark.
    TermRig rig;
    rig.at(0, 30.0, 1.0, 0.0);
    rig.at(1000, 31.0, -1.0, -2.0);
    rig.in.holdRunning = true;
    const TerminationTick t = rig.at(2000, 30.0, 1.0, 2.0);
    EXPECT_FALSE(t.mark);
    EXPECT_TRUE(t.sinceTurningText.empty());
}

TEST(LayerTermination, RulesFireOnTheExpectedTick)
{
    struct Case
    {
        const char* name;
        double cycles;
        std::string endSignal, relativeText;
        double relative;
        bool low, high;
        double startSignal;
        std::vector<Step> steps; // ticks 20 s apart; the first primes the signs
        int fireAt;              // index of the first firing tick, -1 for none
        std::string rules;
        std::string cutoff = "Auto";
        bool autoOff = false, skip = false, group0 = true;
        bool staleExtrema = false;
    };
    // clang-format off
    const std::vector<Step> riseToMax = {{30, 1}, {40, 1}, {50, -1}, {40, -1}, {30, -1}, {20, 1}, {22.9, 1}, {23.01, 1}};
    const std::vector<Step> fallToMin = {{40, -1}, {30, -1}, {20, 1}, {30, 1}, {50, -1}, {48, -1}, {46.99, -1}};
    const std::vector<Case> cases = {
        {"A rising", 0, "T=45.000", "10.00", 10, false, false, 20, {{30, 1}, {44.9, 1}, {45.01, 1}}, 2, "A"},
        {"A falling", 0, "R=45.000", "10.00", 10, false, false, 60, {{50, -1}, {45.1, -1}, {44.99, -1}}, 2, "A"},
        {"A no number", 0, "T=abc", "10.00", 10, false, false, 60, {{50, -1}, {45.1, -1}, {44.99, -1}}, -1, ""},
        {"B after the minimum", 1, "", "50.00", 50, true, false, 40,
         {{30, -1}, {25, -1}, {20, 1}, {29.9, 1}, {30.01, 1}}, 4, "B"},
        {"B both levels, stale maximum", 1, "", "50.00", 50, true, true, 40,
         {{30, -1}, {25, -1}, {20, 1}, {29.9, 1}, {30.01, 1}}, 4, "B", "Auto", false, false, true, true},
        {"C after a minimum", 2, "", "10.00", 10, false, false, 35, riseToMax, 7, "C"},
        {"C after a maximum", 2, "", "10.00", 10, false, false, 35, fallToMin, 6, "C"},
        {"D at the count with 0.00", 2, "", "0.00", 0, false, false, 35, riseToMax, 5, "CD"},
        {"D past the count", 1, "", "50.00", 50, false, false, 35, riseToMax, 5, "D"},
        {"D with Cycles 0", 0, "T=90.000", "10.00", 10, false, false, 20, riseToMax, 2, "D"},
        {"Cycles 0 with 0.00", 0, "T=90.000", "0.00", 0, false, false, 20, riseToMax, 1, "D"},
        {"SkipCycles", 2, "", "0.00", 0, false, false, 35, riseToMax, -1, "", "Auto", false, true},
        {"SkipCycles keeps A", 0, "T=45.000", "0.00", 0, false, false, 20, {{30, 1}, {44.9, 1}, {45.01, 1}}, 2, "A",
         "Auto", false, true},
        {"Manual unchecked", 0, "T=45.000", "10.00", 10, false, false, 20, {{30, 1}, {45.01, 1}}, -1, "", "Manual", true},
        {"Auto unchecked", 0, "T=45.000", "10.00", 10, false, false, 20, {{30, 1}, {45.01, 1}}, 1, "A", "Auto", true},
        {"Group0 inactive: no A", 0, "T=45.000", "10.00", 10, false, false, 20, {{30, 1}, {45.01, 1}}, -1, "", "Auto",
         false, false, false},
        {"Group0 inactive: D", 1, "", "50.00", 50, false, false, 35, riseToMax, 5, "D", "Auto", false, false, false},
        {"stale minimum", 1, "", "50.00", 50, true, false, 40, {{30, 1}, {35, 1}, {36, -1}, {35, -1}}, -1, "", "Auto",
         false, false, true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        TermRig rig;
        rig.in.row.cycles = c.cycles;
        rig.in.row.endSignal = c.endSignal;
        rig.in.row.relativeText = c.relativeText;
        rig.in.row.relative = c.relative;
        rig.in.row.lowFilled = c.low;
        rig.in.row.highFilled = c.high;
        rig.in.row.cutoff = c.cutoff;
        rig.in.group0Active = c.group0;
        rig.state.Layer.LayerStartSignal = c.startSignal;
        rig.state.Layer.AutoTerminationOff = c.autoOff;
        rig.state.Layer.SkipCycles = c.skip;
        if (c.staleExtrema) {
            // The previous layer ended near these levels.
            rig.term.termination().LastMinSignal = 20.0;
            rig.term.termination().LastMaxSignal = 80.0;
            rig.term.termination().MinRecordedInLayer = rig.term.termination().MaxRecordedInLayer = true;
        }
        int fired = -1;
        std::string rules;
        double prevSlope = c.steps.front().slope;
        for (std::size_t i = 0; i < c.steps.size() && fired < 0; ++i) {
            const Step& s = c.steps[i];
            const TerminationTick t =
                rig.at(static_cast<std::int64_t>(i) * 20000, s.signal, s.slope, s.slope - prevSlope);
            prevSlope = s.slope;
            if (t.terminate) {
                fired = static_cast<int>(i);
                rules = t.firedRules;
            }
        }
        EXPECT_EQ(fired, c.fireAt) << c.name;
        EXPECT_EQ(rules, c.rules) << c.name;
    }
}

TEST(LayerTermination, AnUntrustedShortFitDoesNotCountTurningPoints)
{
    // A failed short fit leaves R2 0 beside zero coefficients: the window fit's steady rise is used.
    TermRig rig;
    rig.in.row.cycles = 1;
    rig.in.row.relativeText = "0.00";
    rig.fit.OMLocalFitCoefficients = std::array<double, 3>{};
    rig.fit.OMLocalR2 = 0.0;
    for (int i = 0; i < 20; ++i) {
        const TerminationTick t = rig.at(i * 20000, 30.0 + i, 2.0, 0.0);
        EXPECT_FALSE(t.turningPoint) << i;
        EXPECT_FALSE(t.terminate) << i;
    }
    // A trusted short fit with a flat slope is taken once both slopes are under the limit.
    rig.fit.OMLocalR2 = 0.999;
    rig.state.Layer.ShortFitSlopeInUse = false;
    const TerminationTick t = rig.at(20 * 20000, 50.0, 2.0, 0.0);
    EXPECT_EQ(t.slope, 0.0);
    EXPECT_TRUE(rig.state.Layer.ShortFitSlopeInUse);
}

TEST(LayerTermination, OnlyATurnOfTheWindowFitThatBendsTheWayItTurnedCounts)
{
    // The window fit rises to its extremum and bends down; the signal is noisy near the top.
    TermRig rig;
    rig.in.row.cycles = 1;
    rig.in.row.relativeText = "0.00";
    rig.at(0, 40.0, 2.0, -1.0);
    // The short fit's slope alone turns (trusted, under the limit): noise, not a maximum.
    rig.fit.OMLocalR2 = 0.999;
    rig.fit.OMLocalFitCoefficients = {0.0, -0.5, 0.0};
    TerminationTick t = rig.at(20000, 41.0, 1.0, -1.0);
    EXPECT_EQ(t.slope, -0.5);
    EXPECT_FALSE(t.turningPoint);
    // The window fit turns down but bends up: a jump of the fit, not a maximum.
    rig.fit.OMLocalR2 = 0.0;
    t = rig.at(40000, 41.0, -0.2, 1.0);
    EXPECT_FALSE(t.turningPoint);
    EXPECT_FALSE(t.terminate);
    // Back up, then down with the fit bent down: the maximum, and the layer ends on it.
    t = rig.at(60000, 41.5, 0.3, -1.0);
    EXPECT_FALSE(t.turningPoint);
    t = rig.at(80000, 41.6, -0.1, -1.0);
    EXPECT_TRUE(t.turningPoint);
    EXPECT_FALSE(t.isMinimum);
    EXPECT_EQ(t.lastMaxText, "41.60");
    EXPECT_TRUE(t.terminate);
}

// The first decision after a lost link came only once the layer's signal model was ready, past a
// minimum no decision watched: the signal came down to it, though it rises where the decisions are
// first taken. The next tick counts that minimum at the model's extremum. Without a pause before the
// first decision an extremum just behind it is the layer's start (the layer below's end): no turn.
TEST(LayerTermination, AFirstDecisionOnTheModelPastATurnNoDecisionWatchedCountsIt)
{
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "after a pause" : "no pause");
        TermRig rig;
        rig.in.row.cycles = 2;
        // S(x) = 10 - 8 cos(pi x - 0.7 pi): a minimum of 2.00 at 0.7 kA; the newest sample at 0.75.
        rig.fit.modelReady = true;
        rig.fit.model = {10.0, -8.0, 0.0, std::numbers::pi, 0.7 * std::numbers::pi};
        rig.fit.modelNewestKA = 0.75;
        rig.fit.modelKAPerMs = 1.0e-6;
        rig.fit.recentSamples = {{.signal = 2.1, .sampledMs = 0.0, .grownKA = 0.75}};
        if (paused) {
            rig.fit.pauseFromKA = 0.1;
            rig.fit.pauseToKA = 0.55;
        }
        EXPECT_TRUE(rig.at(0, 0.0, 0.0, 0.0).primingTick);
        const TerminationTick t = rig.at(200, 0.0, 0.0, 0.0);
        EXPECT_EQ(t.turningPoint, paused);
        EXPECT_EQ(rig.state.Layer.TurningPointCount, paused ? 1 : 0);
        if (paused) {
            EXPECT_TRUE(t.isMinimum);
            EXPECT_EQ(t.lastMinText, "2.00");
        }
        // Rising on: no turn counted again.
        rig.fit.modelNewestKA = 0.8;
        EXPECT_FALSE(rig.at(400, 0.0, 0.0, 0.0).turningPoint);
    }
}

// A turn of the fit counts only where the layer's signal has moved further than its noise could
// take it: a flat signal (a chip taking no coating, a stuck reading) turns its fits at random.
TEST(LayerTermination, ATurnWithinTheReadingNoiseIsNoTurningPoint)
{
    struct Case
    {
        bool noiseKnown;
        double sigma, swing;
        bool counts;
    };
    for (const Case& c : {Case{true, 0.05, 0.29, false}, Case{true, 0.05, 0.31, true}, Case{true, 0.0, 0.0, false},
                          Case{false, 0.0, 5.0, false}}) {
        TermRig rig;
        rig.in.row.cycles = 0; // a level row: a counted turn would end it by rule D
        rig.in.row.endSignal = "R=90.000";
        rig.fit.noiseKnown = c.noiseKnown;
        rig.fit.noiseSigma = c.sigma;
        rig.fit.signalSwing = c.swing;
        rig.at(0, 14.5, 0.2, -1.0);
        rig.at(200, 14.5, 0.1, -1.0);
        const TerminationTick t = rig.at(400, 14.5, -0.1, -1.0);
        EXPECT_EQ(t.turningPoint, c.counts) << c.sigma << " " << c.swing;
        EXPECT_EQ(t.terminate, c.counts) << c.sigma << " " << c.swing;
    }
}

TEST(LayerTermination, ReadsTheTerminationRow)
{
    GridSheet g(3, 9);
    g.setNumber(2, 3, 2);
    g.setText(2, 5, "T=45.000");
    g.setText(2, 6, "x");
    g.setText(2, 8, "0.00");
    g.setText(2, 9, "Auto");
    const TerminationRow r = TerminationRow::fromGrid(g, 2);
    EXPECT_EQ(r.cycles, 2.0);
    EXPECT_EQ(r.endSignal, "T=45.000");
    EXPECT_TRUE(r.lowFilled);
    EXPECT_FALSE(r.highFilled);
    EXPECT_EQ(r.cutoff, "Auto");
}
