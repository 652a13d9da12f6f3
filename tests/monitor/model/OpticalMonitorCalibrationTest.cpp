/*
 * Tests how the optical signal's calibration turns a raw converter reading into percent and how
 * its maximum, minimum and reference hold each other in range. Edits go through the calibration
 * into the shared monitor state, where the status decoder picks up the limits for each new reading
 * and the Calibrate click reworks the last one. The scheduled job takes the reference from a
 * run-sheet cell instead. Time is virtual, so that job runs only when a test advances the clock.
 */
#include "monitor/model/optical/OpticalMonitorCalibration.h"

#include "monitor/model/JobNames.h"
#include "MonitorFakes.h"

#include "monitor/model/link/StatusDecoder.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct CalibrationRig
{
    CalibrationRig()
    {
        // These jobs have empty bodies, so advancing the clock past their 250 ms has no effect of
        // its own on a test.
        for (const char* job : {"LinkWatchdog", "NextLayer", "ProcessStop", "TIL1IL2"})
            scheduler.addJob(job, 250ms, [] {});
    }
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    std::string cell;
    // The cell is read at each call, so a test can change its text after the calibration is built.
    // The members above must stay declared first, since this one holds on to them.
    OpticalMonitorCalibration calibration{state, scheduler, [this] { return cell; }};
};

} // namespace

TEST(OpticalMonitorCalibration, TheLimitsKeepTheirDistanceAndTheReferenceInside)
{
    enum Edit
    {
        Max,
        Min,
        Ref
    };
    struct Case
    {
        const char* name;
        double max, min, ref; // set up in this order
        Edit edit;
        double typed, shown;
    };
    for (const Case& c : {
             // 51 is first raised to 52, two above the minimum of 50, and then to 92.1, a tenth
             // above the reference of 92.
             Case{"maximum 51 over minimum 50, then past the reference", 100, 50, 92, Max, 51, 92.1},
             Case{"maximum 51 below a low reference", 100, 50, 50.5, Max, 51, 52},
             Case{"minimum 99 under maximum 100, then below the reference", 100, 50, 92, Min, 99, 91.9},
             Case{"minimum 97 with a reference of 99", 100, 50, 99.9, Min, 99, 98},
             Case{"reference 95 with maximum 90", 90, 50, 80, Ref, 95, 89.9},
             Case{"reference 40 with minimum 50", 100, 50, 92, Ref, 40, 50.1},
             Case{"maximum typed above the edit's limit", 100, 50, 92, Max, 120, 100},
             Case{"reference below its edit's limit", 100, 0, 92, Ref, 0, 0.1},
         }) {
        CalibrationRig r;
        // The reference goes first because a new calibration starts at 100, 50 and 92: a maximum
        // of 90 typed against 92 would be held at 92.1 and spoil the setup.
        r.calibration.OM_SetSChange(c.ref);
        r.calibration.OM_MinSChange(c.min);
        r.calibration.OM_MaxSChange(c.max);
        r.calibration.OM_SetSChange(c.ref);
        double shown = 0;
        switch (c.edit) {
        case Max:
            shown = r.calibration.OM_MaxSChange(c.typed);
            EXPECT_DOUBLE_EQ(r.state.OMCalibMax, shown) << c.name;
            break;
        case Min:
            shown = r.calibration.OM_MinSChange(c.typed);
            EXPECT_DOUBLE_EQ(r.state.OMCalibMin, shown) << c.name;
            break;
        case Ref:
            shown = r.calibration.OM_SetSChange(c.typed);
            EXPECT_DOUBLE_EQ(r.calibration.reference(), shown) << c.name;
            break;
        }
        EXPECT_NEAR(shown, c.shown, 1e-9) << c.name;
    }
}

TEST(OpticalMonitorCalibration, HalfTheConverterRangeReadsTheMiddleOfTheCalibration)
{
    CalibrationRig r;
    RecordingStatusDisplay display;
    StatusDecoder decoder{r.state, r.scheduler, r.clock, display};
    // 2047.5 of 4095 is 5 V, half the range, so with limits of 50 and 100 the signal is 50 + 0.5 *
    // 50 = 75 %. The resolution below is that span over 4095 steps, 0.0122.
    r.state.Items.store(23, "2047.5", 192, {});
    decoder.tick();
    EXPECT_EQ(display.omReference, "5.000");
    EXPECT_EQ(display.omSignal, "75.00");
    r.calibration.OM_CalibClick();
    EXPECT_EQ(r.calibration.signalText(), "75.00");
    EXPECT_EQ(r.calibration.resolutionText(), "0.012");

    // A new maximum applies to the next reading without Calibrate, and to the last one with it.
    r.calibration.OM_MinSChange(0.0);
    r.state.Items.store(23, "2047.5", 192, {});
    decoder.tick();
    EXPECT_EQ(display.omSignal, "50.00");
    // The offset is added after the mapping: 50 + 1.5 = 51.5, reached by the click alone, without
    // another reading.
    r.state.MonitorCalibration.OMOffset = 1.5;
    r.calibration.OM_CalibClick();
    EXPECT_EQ(r.calibration.signalText(), "51.50");
    EXPECT_DOUBLE_EQ(r.state.Status.OMSignal, 51.5);
}

TEST(OpticalMonitorCalibration, TheAutomaticCalibrationTakesTheStartSignalOnceAfterTheChipChange)
{
    CalibrationRig r;
    r.state.Status.OMRawSignal = 5.0;
    r.cell = "T=88.50";
    r.scheduler.setEnabled(job::kAutoCalibration, true);
    r.clock.advance(r.scheduler, 500ms);
    EXPECT_DOUBLE_EQ(r.calibration.reference(), 88.5);
    EXPECT_EQ(r.calibration.signalText(), "75.00");
    EXPECT_FALSE(r.scheduler.isEnabled(job::kAutoCalibration));

    // A layer without a start signal: one attempt, nothing changed.
    for (const char* cell : {"", "R=", "T=abc"}) {
        // None of these cells yields a number, so the reference keeps the 88.5 from above, and the
        // job still switches itself off instead of trying again.
        r.cell = cell;
        r.scheduler.setEnabled(job::kAutoCalibration, true);
        r.clock.advance(r.scheduler, 500ms);
        EXPECT_DOUBLE_EQ(r.calibration.reference(), 88.5) << cell;
        EXPECT_FALSE(r.scheduler.isEnabled(job::kAutoCalibration)) << cell;
    }
}

// The state outlives the monitor window; a reopened window's calibration starts over as a whole,
// so that a maximum lowered in the closed window never stays under the fresh reference.
TEST(OpticalMonitorCalibration, AReopenedWindowStartsTheWholeCalibrationOver)
{
    CalibrationRig r;
    // 40 lies under the fresh minimum of 50, so the reference stops at 50.1. That is low enough
    // for the maximum of 60 below, which a reference of 92 would have pushed up to 92.1.
    r.calibration.OM_SetSChange(40.0);
    r.calibration.OM_MinSChange(20.0);
    r.calibration.OM_MaxSChange(60.0);
    ASSERT_DOUBLE_EQ(r.state.OMCalibMax, 60.0);

    // Built over the same state while the first calibration still exists, so the limits it shows
    // can only come from its own construction.
    OpticalMonitorCalibration reopened{r.state, r.scheduler, [] { return std::string(); }};
    EXPECT_DOUBLE_EQ(reopened.maximum(), 100.0);
    EXPECT_DOUBLE_EQ(reopened.minimum(), 50.0);
    EXPECT_DOUBLE_EQ(reopened.reference(), 92.0);
    EXPECT_LT(reopened.reference(), reopened.maximum());
    // The reading maps through the fresh range: 5 V is the middle of 50 to 100 %.
    r.state.Status.OMRawSignal = 5.0;
    reopened.OM_CalibClick();
    EXPECT_EQ(reopened.signalText(), "75.00");
}
