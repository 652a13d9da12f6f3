/*
 * Drives the rate trends on a virtual clock and checks the points and axes they hand to a
 * recording display. Each test writes source rates into the shared monitor state, then advances
 * the clock through the scheduler, so the rate has to be set before the 500 ms tick that samples
 * it. Switching the optical set-up job on or off is what makes the trends reset and pause.
 */
#include "monitor/model/run/RateTrends.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Keeps just the latest points and axis of each chart, indexed 0 to 2 without a range check, while
// draws counts the calls for all charts together.
struct RecordingTrends final : RateTrendDisplay
{
    std::array<Points, 3> points;
    std::array<Axis, 3> axis;
    int draws = 0;
    void showRateTrend(int chart, const Points& p, const Axis& a) override
    {
        points[std::size_t(chart)] = p;
        axis[std::size_t(chart)] = a;
        ++draws;
    }
};

struct TrendRig
{
    TrendRig()
    {
        // The job's action is empty because the tests use only its enabled state.
        scheduler.addJob(job::kOpticalLayerSetup, 400ms, [] {});
    }
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    RecordingTrends display;
    // Declared last, since it is built from the three members above and must be destroyed before
    // them.
    RateTrends trends{state, scheduler, display};
};

} // namespace

TEST(RateTrends, SamplesRollOverAfter119AndAreDrawnAtTheirAge)
{
    TrendRig rig;
    rig.state.Status.SourceRateMeasured = {2.0, 0.0, 0.0};
    rig.clock.advance(rig.scheduler, 500ms);
    ASSERT_EQ(rig.display.points[0].size(), 1u);
    EXPECT_DOUBLE_EQ(rig.display.points[0][0].first, -0.5);
    EXPECT_DOUBLE_EQ(rig.display.points[0][0].second, 2.0);

    // 120 samples in all, the rate rising by 0.01 A/s each; the oldest one falls out.
    for (int i = 1; i < 120; ++i) {
        rig.state.Status.SourceRateMeasured = {2.0 + 0.01 * i, 0.0, 0.0};
        rig.clock.advance(rig.scheduler, 500ms);
    }
    // The first sample, 2.0, has dropped out, so the series starts at 2.01 (i = 1) and its oldest
    // age is 119 x 0.5 s = 59.5 s.
    EXPECT_EQ(rig.trends.sampleCount(), 119);
    const auto& p = rig.display.points[0];
    ASSERT_EQ(p.size(), 119u);
    EXPECT_DOUBLE_EQ(p.front().first, -59.5);
    EXPECT_DOUBLE_EQ(p.back().first, -0.5);
    EXPECT_NEAR(p.front().second, 2.01, 1e-12);
    EXPECT_NEAR(p.back().second, 3.19, 1e-12);
    // Autoscaled from half the smallest to 1.5 times the largest.
    EXPECT_NEAR(rig.display.axis[0].minimum, 1.005, 1e-12);
    EXPECT_NEAR(rig.display.axis[0].maximum, 4.785, 1e-12);
    EXPECT_NEAR(rig.display.axis[0].increment, (4.785 - 1.005) / 5, 1e-12);
    // An all-zero series keeps the axis at 0..10 by 2.
    EXPECT_EQ(rig.display.axis[1].minimum, 0.0);
    EXPECT_EQ(rig.display.axis[1].maximum, 10.0);
    EXPECT_EQ(rig.display.axis[1].increment, 2.0);
}

TEST(RateTrends, OpticalSetUpResetsTheTrendsAndPausesThemForSixSeconds)
{
    TrendRig rig;
    rig.state.Status.SourceRateMeasured = {1.5, 0.5, 0.0};
    rig.clock.advance(rig.scheduler, 2000ms);
    ASSERT_EQ(rig.trends.sampleCount(), 4);

    rig.scheduler.setEnabled(job::kOpticalLayerSetup, true);
    rig.clock.advance(rig.scheduler, 500ms);
    EXPECT_TRUE(rig.display.points[0].empty());
    EXPECT_EQ(rig.display.axis[0].maximum, 10.0);
    // The reset also zeroes the measured rates in the shared state, so a new rate must be written
    // before sampling resumes.
    EXPECT_EQ(rig.state.Status.SourceRateMeasured, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(rig.trends.skipCount(), 1);
    rig.scheduler.setEnabled(job::kOpticalLayerSetup, false);

    // Twelve paused ticks draw nothing; the thirteenth samples again, on zeroed history.
    rig.state.Status.SourceRateMeasured = {1.0, 0.0, 0.0};
    const int draws = rig.display.draws;
    rig.clock.advance(rig.scheduler, 6000ms);
    EXPECT_EQ(rig.display.draws, draws);
    rig.clock.advance(rig.scheduler, 500ms);
    EXPECT_EQ(rig.trends.skipCount(), 0);
    // The four earlier samples stay in the history as zeros rather than being removed, and the new
    // one follows them.
    EXPECT_EQ(rig.trends.samples(0), (std::vector<double>{0, 0, 0, 0, 1.0}));

    // A set-up that lasts resets again every 13 ticks.
    rig.scheduler.setEnabled(job::kOpticalLayerSetup, true);
    int resets = 0;
    for (int i = 0; i < 26; ++i) {
        rig.clock.advance(rig.scheduler, 500ms);
        // A skip count of 1 marks the tick that reset, here i = 0 and i = 13.
        resets += rig.trends.skipCount() == 1 ? 1 : 0;
    }
    EXPECT_EQ(resets, 2);
}
