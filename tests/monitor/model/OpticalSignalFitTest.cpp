#include "monitor/model/optical/OpticalSignalFit.h"

#include "monitor/model/MonitorState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

struct FitRig
{
    MonitorState state;
    OpticalSignalFit fit{state, OpticalFitSettings{}};
    std::int64_t now = 0;
    // The next sample follows a pause in sampling.
    bool afterPause = false;

    FitRig(int referenceCount, double quarterWaves, int maxPdp = 190) : quarterWaves(quarterWaves)
    {
        state.Layer.OMReferenceCount = referenceCount;
        state.Layer.OMSampleTick = 1;
        fit.settings().maxPdp = maxPdp;
    }
    OpticalFitTick sample(double signal, double crystalKA = 0.0)
    {
        OpticalFitInputs in;
        in.signal = signal;
        in.chartTimeMs = now;
        in.nowMs = now;
        in.quarterWaves = quarterWaves;
        in.crystalKA = crystalKA;
        in.crystalKAPerQuarterWave = crystalKAPerQuarterWave;
        in.afterPause = std::exchange(afterPause, false);
        now += 500;
        return fit.tick(in);
    }
    double quarterWaves;
    double crystalKAPerQuarterWave = 0.0;
};

} // namespace

TEST(OpticalSignalFit, WindowSizesFollowTheQuarterWaveAndStayFittable)
{
    struct Case
    {
        int reference;
        double quarterWaves;
        int maxPdp;
        int pdp, local;
    };
    const Case cases[] = {
        {400, 2.0, 190, 60, 20},    // a tenth of a quarter wave for the short fit
        {4000, 1.0, 190, 190, 190}, // cut to the largest window; the short fit no larger
        {400, 0.0, 190, 0, 0},      // no quarter waves: no window
        {20, 2.0, 190, 3, 3},       // a short fit of one sample is raised to three
        {4, 2.0, 190, 1, 3},        // a window under three samples is never fitted (below)
    };
    for (const Case& c : cases) {
        OpticalFitSettings s;
        s.maxPdp = c.maxPdp;
        const auto [pdp, local] = OpticalSignalFit::windowSizes(s, c.reference, c.quarterWaves);
        EXPECT_EQ(pdp, c.pdp) << c.reference << " " << c.quarterWaves;
        EXPECT_EQ(local, c.local) << c.reference << " " << c.quarterWaves;
    }

    FitRig rig(400, 2.0);
    const OpticalFitTick first = rig.sample(40.0);
    EXPECT_TRUE(first.windowCreated);
    const OpticalFitState& f = rig.fit.fit();
    EXPECT_DOUBLE_EQ(f.PDPWindowMinutes, 0.5);
    EXPECT_DOUBLE_EQ(f.OMExtrapolationMinutes * 60000.0, 1000.0);
    EXPECT_DOUBLE_EQ(f.OMFitSpanMinutes, 0.5 + 1000.0 / 60000.0);
}

TEST(OpticalSignalFit, FitsOnlyOnceTheWindowHoldsRealSamples)
{
    FitRig rig(400, 2.0);
    // Sample j (from 1) reads 40 + 0.1 j.
    for (int j = 1; j <= 60; ++j) {
        const OpticalFitTick t = rig.sample(40.0 + 0.1 * j);
        EXPECT_FALSE(t.fitted) << j;
        EXPECT_TRUE(t.whileFilling) << j;
    }
    EXPECT_FALSE(rig.state.OMFitReady);
    const OpticalFitTick t = rig.sample(40.0 + 0.1 * 61);
    ASSERT_TRUE(t.fitted && t.windowFitOk && t.shortFitOk);
    EXPECT_TRUE(t.whileFilling); // sample PDPCount + 1 is the last one drawn while filling
    EXPECT_TRUE(rig.state.OMFitReady);
    EXPECT_EQ(rig.state.Layer.OMSampleTick, 62);
    // Window k holds sample k + 1 at x = (k - 1) h minutes, h = 0.5 / 59.
    const double h = 0.5 / 59.0;
    const auto& c = rig.state.Layer.OMFitCoefficients;
    EXPECT_NEAR(c[0], 40.2, 1e-9);
    EXPECT_NEAR(c[1], 0.1 / h, 1e-7);
    EXPECT_NEAR(c[2], 0.0, 1e-6);
    const OpticalFitState& f = rig.fit.fit();
    EXPECT_NEAR(f.OMLocalFitCoefficients[1], 0.1 / (f.OMLocalWindowMinutes / 19.0), 1e-7);
    EXPECT_NEAR(f.OMLocalR2, 1.0, 1e-9);
    EXPECT_EQ(t.r2Bar, 1000);
    EXPECT_EQ(t.curvePoints.size(), 190u);
    EXPECT_EQ(f.OMFitTimeMs, 60 * 500);
    EXPECT_FALSE(rig.sample(47.0).whileFilling);
}

TEST(OpticalSignalFit, FailedFitsKeepTheirCoefficientsAndTheShortFitIsNotTrusted)
{
    FitRig rig(40, 2.0); // window 6, short fit 3
    for (int j = 1; j <= 7; ++j)
        rig.sample(40.0 + j);
    ASSERT_TRUE(rig.state.OMFitReady);
    const auto full = rig.state.Layer.OMFitCoefficients;
    const auto local = rig.fit.fit().OMLocalFitCoefficients;
    ASSERT_GT(rig.fit.fit().OMLocalR2, 0.99);
    const OpticalFitTick bad = rig.sample(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(bad.fitted);
    EXPECT_FALSE(bad.windowFitOk);
    EXPECT_FALSE(bad.shortFitOk);
    EXPECT_FALSE(bad.r2Shown);
    EXPECT_EQ(rig.state.Layer.OMFitCoefficients, full);
    EXPECT_EQ(rig.fit.fit().OMLocalFitCoefficients, local);
    EXPECT_EQ(rig.fit.fit().OMLocalR2, 0.0);
}

TEST(OpticalSignalFit, TooSmallAWindowSamplesWithoutFitting)
{
    for (double quarterWaves : {0.0, 2.0}) {
        FitRig rig(4, quarterWaves); // window of 0 or 1 sample
        for (int j = 1; j <= 10; ++j)
            EXPECT_FALSE(rig.sample(40.0).fitted);
        EXPECT_FALSE(rig.state.OMFitReady);
    }
}

TEST(OpticalSignalFit, NoisySamplesStayWithinTheNoiseBand)
{
    FitRig rig(400, 2.0);
    std::mt19937_64 generator(7);
    OpticalFitInputs in;
    in.signal = 45.3;
    in.quarterWaves = 2.0;
    in.noisy = true;
    in.noisePercent = 0.02;
    in.drawInteger = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi - 1)(generator);
    };
    double lowest = 100.0, highest = 0.0;
    for (int j = 0; j < 500; ++j) {
        const double y = rig.fit.tick(in).y;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    EXPECT_GE(lowest, 45.29 - 1e-12);
    EXPECT_LE(highest, 45.3099 + 1e-12);
    EXPECT_LT(lowest, 45.292);
    EXPECT_GT(highest, 45.308);
    // Noise never leaves 0..100 %.
    in.signal = 99.995;
    for (int j = 0; j < 50; ++j)
        EXPECT_LE(rig.fit.tick(in).y, 100.0);
}

TEST(OpticalSignalFit, TheWindowFollowsTheQuarterWaveTheCrystalMeasures)
{
    // The run sheet predicts 200 samples a quarter wave (window 60, short fit 20); the crystal grows
    // one quarter wave (0.9 kA) in `samples` samples, its first reading left from the last layer.
    struct Case
    {
        double samples;
        int pdp, local;
    };
    for (const Case c : {Case{20.0, 6, 3}, Case{200.0, 60, 20}, Case{800.0, 190, 80}, Case{50.0, 15, 5}}) {
        FitRig rig(400, 2.0);
        rig.crystalKAPerQuarterWave = 0.9;
        const double perSample = 0.9 / c.samples;
        rig.sample(40.0, 1.7);
        bool resized = false;
        int firstFit = 0;
        for (int j = 2; j <= 200 && firstFit == 0; ++j) {
            const OpticalFitTick t = rig.sample(40.0 + 0.1 * j, (j - 2) * perSample);
            resized = resized || t.windowResized;
            if (t.fitted)
                firstFit = j;
        }
        const OpticalFitState& f = rig.fit.fit();
        EXPECT_EQ(f.PDPCount, c.pdp) << c.samples;
        EXPECT_EQ(f.OMLocalFitCount, c.local) << c.samples;
        EXPECT_EQ(resized, c.pdp != 60) << c.samples;
        // Fitted once the layer has more samples than the window, on the window's newest samples.
        EXPECT_EQ(firstFit, std::max(c.pdp + 1, 7)) << c.samples;
        EXPECT_DOUBLE_EQ(f.window[static_cast<std::size_t>(f.PDPCount)], 40.0 + 0.1 * firstFit) << c.samples;
        EXPECT_DOUBLE_EQ(f.window[1], 40.0 + 0.1 * (firstFit - f.PDPCount + 1)) << c.samples;
    }
    // A busy machine takes every third sample 400 ms late: each late sample holds the growth of
    // its longer interval, and the window still follows the crystal (a quarter wave of 20 samples
    // taken 500 ms apart is about 16 of these). The growth over a pause in sampling (5 s, a lost link)
    // is left out.
    {
        FitRig rig(400, 2.0);
        rig.crystalKAPerQuarterWave = 0.9;
        const double perMs = 0.9 / (20.0 * 500.0);
        double crystal = 0.0;
        for (int j = 1; j <= 60; ++j) {
            const std::int64_t gap = j == 30 ? 5000 : (j % 3 == 0 ? 900 : 500);
            rig.now += gap - 500;
            rig.afterPause = j == 30;
            crystal += perMs * static_cast<double>(gap);
            rig.sample(40.0 + 0.1 * j, crystal);
        }
        const OpticalFitState& f = rig.fit.fit();
        EXPECT_NEAR(f.measuredSamplesPerQuarterWave, 0.9 / (perMs * (500.0 + 500.0 + 900.0) / 3.0), 0.5);
        EXPECT_EQ(f.PDPCount, 5);
    }
    // A crystal that does not grow leaves the run sheet's window.
    FitRig rig(400, 2.0);
    rig.crystalKAPerQuarterWave = 0.9;
    for (int j = 1; j <= 30; ++j)
        EXPECT_FALSE(rig.sample(40.0, 0.0).windowResized);
    EXPECT_EQ(rig.fit.fit().PDPCount, 60);
}

// A busy machine takes the samples unevenly, and a sample may hold a reading that arrived before it
// was taken. The signal is a parabola in the layer's deposition time and the crystal grows with
// it: each sample sits where the layer was when it was read (by the crystal, or by the time it was
// taken when the crystal stands still), so both fits reproduce the parabola at every sample.
TEST(OpticalSignalFit, UnevenSamplesSitWhereTheLayerWasWhenRead)
{
    struct Case
    {
        const char* name;
        bool crystal;
        std::int64_t (*takenMs)(int j);
        std::int64_t (*readMs)(int j, std::int64_t taken);
    };
    const auto jittered = [](int j) -> std::int64_t { return 500 * j + (j * 137) % 300; };
    const auto bursts = [](int j) -> std::int64_t {
        return 500 * j + (j % 9 < 3 ? 450 : 0) + (j > 40 ? 1500 : 0); // late runs, then a 1.5 s hold
    };
    const auto onTime = [](int, std::int64_t taken) { return taken; };
    const auto late = [](int j, std::int64_t taken) { return taken - (j * 53) % 200; };
    const Case cases[] = {
        {"jitter, crystal", true, jittered, onTime},
        {"jitter, no crystal", false, jittered, onTime},
        {"bursts and a hold, crystal", true, bursts, onTime},
        {"bursts and a hold, no crystal", false, bursts, onTime},
        {"late readings, crystal", true, jittered, late},
    };
    for (const Case& c : cases) {
        FitRig rig(400, 2.0); // window 60, short fit 20
        OpticalFitTick t;
        for (int j = 1; j <= 80; ++j) {
            const std::int64_t taken = c.takenMs(j);
            const double read = static_cast<double>(c.readMs(j, taken));
            rig.now = taken;
            t = rig.sample(70.0 - 4e-8 * (read - 30000.0) * (read - 30000.0), c.crystal ? 1e-5 * read : 0.0);
        }
        ASSERT_TRUE(t.fitted && t.windowFitOk && t.shortFitOk) << c.name;
        const auto& [a0, a1, a2] = rig.state.Layer.OMFitCoefficients;
        double worst = 0.0;
        for (const auto& [x, y] : t.windowPoints)
            worst = std::max(worst, std::abs(a0 + a1 * x + a2 * x * x - y));
        EXPECT_LT(worst, 1e-6) << c.name;
        EXPECT_GT(rig.fit.fit().OMLocalR2, 1.0 - 1e-9) << c.name;
        // The termination extrapolates from the newest sample's place.
        EXPECT_DOUBLE_EQ(rig.fit.fit().PDPWindowMinutes, t.windowPoints.back().first) << c.name;
    }
}

TEST(OpticalSignalFit, AReadingTakenTwiceBeforeItIsRefreshedLeavesTheNoiseAsItIs)
{
    // The same twenty noisy readings of a steady signal on a growing crystal, once each and each
    // taken twice (the controller refreshing its readings at half the sampling rate): the repeats
    // carry no noise of their own and must not make the noise look smaller.
    std::mt19937_64 generator(11);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<double> readings;
    for (int i = 0; i < 20; ++i)
        readings.push_back(60.0 + noise(generator));
    const auto noiseOf = [&](int takes) {
        FitRig rig(400, 2.0);
        for (std::size_t i = 0; i < readings.size(); ++i)
            for (int t = 0; t < takes; ++t)
                rig.sample(readings[i], 0.01 * static_cast<double>(i + 1));
        EXPECT_TRUE(rig.fit.fit().noiseKnown);
        return rig.fit.fit().noiseSigma;
    };
    const double once = noiseOf(1);
    EXPECT_GT(once, 0.02);
    EXPECT_DOUBLE_EQ(noiseOf(2), once);
}

TEST(OpticalSignalFit, TheSwingCountsOnlyOverAveragesThatShareNoSamples)
{
    // A fast layer whose signal falls 2 % a sample: its first averages overlap, so their range is
    // no measure of how far the signal moved, and a flat-signal check must not read it as flat.
    FitRig rig(400, 2.0);
    for (int i = 0; i < 9; ++i) {
        rig.sample(60.0 - 2.0 * i, 0.01 * (i + 1));
        EXPECT_FALSE(rig.fit.fit().swingStarted) << "sample " << i + 1;
    }
    rig.sample(60.0 - 2.0 * 9, 0.1);
    ASSERT_TRUE(rig.fit.fit().swingStarted);
    EXPECT_NEAR(rig.fit.fit().signalSwing, 10.0, 1e-9); // averages of samples 1-5 and 6-10
}
