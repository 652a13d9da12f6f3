/*
 * Drives the monitor loop in virtual time and checks what its ticks leave on a recording display,
 * in the shared state, in the scheduler and in the error-analysis sheet. The table cases pair a
 * function that prepares the state with one that checks the result, around a single tick on a new
 * rig, so nothing carries over between cases. The calibration test advances the clock instead,
 * because there the scheduler has to run both the loop and the calibration job. A display text of
 * "<unset>" means that the tick did not write the item, which differs from a blank " " that it did
 * write. The last test calls the time formatting and the axis choice directly, without a rig.
 */
#include "monitor/model/run/MonitorLoop.h"

#include "monitor/model/JobNames.h"
#include "LoopFakes.h"
#include "MonitorFakes.h"

#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/logs/FormatMsAsHMS.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorProcessModel.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

// The loop over a run of one "Auto" layer with the link up, a recording display and a counting
// evaluation, in virtual time starting at 1 hour.
struct LoopRig : SequencerRig
{
    // The body runs after the members below are built, so the loop already exists when the state
    // is filled in; the values count from the first tick on.
    LoopRig()
    {
        // The cases write their start times relative to this hour: 1h - 90s means 90 seconds ago.
        clock.setNow(1h);
        // The job does nothing when it runs. It is registered so that a case can see whether a
        // tick has disabled it.
        scheduler.addJob(job::kOpticalFit, 500ms, [] {}, true);
        process.runSheet.F1Book3.setText(1, TermCol::Cutoff, "Auto");
        state.Layer.CurrentLayer = 1;
        state.LinkUp = true;
        state.Panels.texts["Cruc_X"] = "3";
        // The lambda reads crucibleIn when it is called, so a case can still change the flag after
        // the rig is built.
        loop.crucibleInPosition = [this] { return crucibleIn; };
    }
    // Makes one pass without moving the clock, so elapsed times come out exact.
    void tick() { loop.MonitorTick(); }

    bool crucibleIn = true;
    MonitorProcessModel process = newMonitorProcessModel();
    RecordingLoopDisplay display;
    CountingEvaluation evaluation;
    // Has to stay the last member: members are built in the order of declaration, and the loop is
    // given the process, display and evaluation above it.
    MonitorLoop loop{state, scheduler, clock, process, seq, display, evaluation};
};

} // namespace

TEST(MonitorLoop, TicksShowThePlantAndTheLayer)
{
    struct Case
    {
        const char* name;
        std::function<void(LoopRig&)> set;
        std::function<void(const LoopRig&)> check;
    };
    const Case cases[] = {
        {"link down blanks the plant, the source panels and the crystals, leaves the clocks",
         [](LoopRig& r) {
             r.state.LinkUp = false;
             setRunFlags(r.state, [](RunFlags& f) { f.ProcessRunning = true; });
             // These values start out non-zero so that the zeros checked afterwards show that the
             // tick cleared them.
             r.state.XtalFrequencyHz = {5000000, 5000000, 5000000, 5000000};
             r.state.OMFitReady = true;
             r.state.OMSignalPlotted = 42.0;
         },
         [](const LoopRig& r) {
             for (const char* name : {"Pressure", "PressP2", "Gas1F", "Gas2F", "CrucFB", "Crucible_X", "Rate_X",
                                      "Rate_Y", "Rate_Z", "Power_X", "Power_Y", "Power_Z"})
                 EXPECT_EQ(r.display.text(name), " ") << name;
             EXPECT_EQ(r.state.XtalFrequencyHz, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
             for (int k = 1; k <= 4; ++k) {
                 // at() throws if the tick wrote nothing for this crystal, so a skipped crystal
                 // fails the test as well.
                 const auto& c = r.display.crystals.at(k);
                 EXPECT_FALSE(c.lit || c.enabled);
                 EXPECT_EQ(c.frequency + " " + c.life, "0000000 00.0");
             }
             // The clocks must be left as they were, not blanked, even though the process is
             // flagged as running.
             EXPECT_EQ(r.display.text("JvGHP1"), "<unset>");
             EXPECT_EQ(r.display.text("JvGHP4"), "<unset>");
             EXPECT_FALSE(r.state.OMFitReady);
             EXPECT_EQ(r.state.OMSignalPlotted, 0.0);
             EXPECT_FALSE(r.scheduler.isEnabled(job::kOpticalFit));
         }},
        {"crystals at, just above and well above their end; an empty text is left alone",
         [](LoopRig& r) {
             // Three crystals straddle the limit of 3,200,000: at it, one above it and far above
             // it. The fourth has no text, so its frequency must stay at the 7 set below and
             // nothing may be displayed for it.
             r.state.Status.XtalRawFreqText = {"3200000", "3200001", "6000000", ""};
             r.state.XtalFrequencyHz[3] = 7;
         },
         [](const LoopRig& r) {
             EXPECT_EQ(r.state.XtalFrequencyHz, (std::array<std::int32_t, 4>{0, 3200001, 6000000, 7}));
             const auto& c = r.display.crystals;
             EXPECT_FALSE(c.at(1).lit);
             EXPECT_TRUE(c.at(1).enabled);
             // At the limit the crystal shows the same fixed texts as with the link down but stays
             // enabled. One step higher it counts as live, is lit and shows its real frequency
             // with a life of "0.0".
             EXPECT_EQ(c.at(1).frequency + " " + c.at(1).life, "0000000 00.0");
             EXPECT_TRUE(c.at(2).lit);
             EXPECT_EQ(c.at(2).frequency + " " + c.at(2).life, "3200001 0.0");
             EXPECT_EQ(c.at(3).life, "99.3");
             EXPECT_EQ(c.count(4), 0u);
         }},
        {"a finished crystal layer reads 99.9 with the bar full",
         [](LoopRig& r) {
             setRunFlags(r.state, [](RunFlags& f) { f.ProcessRunning = true; });
             r.state.RunStateText = "Deposit";
             r.state.Status.DMStateText = "Deposit";
             r.state.Status.LayerXtalTarget = 1.234;
             // Measured thickness and target are equal, which is 100 %. The text stops at 99.9,
             // while the bar goes to its full 1000.
             r.state.Status.ThicknessMeasured = 1.234;
         },
         [](const LoopRig& r) {
             EXPECT_EQ(r.display.text("Panel109"), "99.9");
             EXPECT_EQ(r.display.progress, 1000);
             EXPECT_EQ(r.display.text("Panel107"), "1.234");
         }},
        {"co-deposition on sources 1 and 4: the X and Y voltages, the other panels blank",
         [](LoopRig& r) {
             auto& set = r.state.LayerParameterSet;
             // Group3[19] and Group4[6] carry the numbers of the two sources, 1 and 4; the "0" in
             // Group5[6] leaves the layer without a third.
             set.Group3[8] = "1";
             set.Group3[19] = "1";
             set.Group4[6] = "4";
             set.Group5[6] = "0";
             // The item for a source sits at index 11 plus its number: 12 for source 1, 15 for
             // source 4, and 13 for source 2 in the next case. The expected voltages fit power x
             // item / 409.5: 40.95 x 10 / 409.5 = 1.000 and 40.95 x 5 / 409.5 = 0.500.
             r.state.MachineConfigItems[12] = "10";
             r.state.MachineConfigItems[15] = "5";
             r.state.Status.SourcePower = {40.95, 40.95, 0.0};
             r.state.Status.SourceRateMeasured = {1.5, 0.5, 0.0};
             r.state.Status.RateMeasured = 2.0;
             r.state.Status.SourceActPos = {"1", "7", "8"};
         },
         [](const LoopRig& r) {
             EXPECT_EQ(r.display.text("S1C"), "1.000");
             EXPECT_EQ(r.display.text("S4C"), "0.500");
             for (const char* name : {"S2C", "S3C", "S5C", "S6C"})
                 EXPECT_EQ(r.display.text(name), " ") << name;
             EXPECT_EQ(r.display.text("Rate_X"), "1.5");
             EXPECT_EQ(r.display.text("Rate_Y"), "0.5");
             EXPECT_EQ(r.display.text("Rate_Z"), "<unset>");
             // X shows the "3" from the Cruc_X panel and not the reported position "1". Y shows
             // its reported position, and Z is not written because there is no third source.
             EXPECT_EQ(r.display.text("Crucible_X"), "3"); // the layer's crucible, in position
             EXPECT_EQ(r.display.text("Crucible_Y"), "7");
             EXPECT_EQ(r.display.text("Crucible_Z"), "<unset>");
             // With co-deposition the sources' own measured rates are kept. With a single
             // material, as in the next case, the first one is overwritten by the overall rate.
             EXPECT_EQ(r.state.Status.SourceRateMeasured[0], 1.5);
         }},
        {"single material on source 2: the rate is the source's",
         [](LoopRig& r) {
             r.state.LayerParameterSet.Group3[19] = "2";
             r.state.MachineConfigItems[13] = "8.19";
             r.state.Status.SourcePower = {50.0, 0.0, 0.0};
             r.state.Status.RateMeasured = 3.25;
             r.state.Status.ChamberPressure = 2.5e-5;
             // While the crucible is out of position the X panel shows ">>" in place of a number.
             r.crucibleIn = false;
         },
         [](const LoopRig& r) {
             EXPECT_EQ(r.display.text("S2C"), "1.000");
             for (const char* name : {"S1C", "S3C", "S4C", "S5C", "S6C"})
                 EXPECT_EQ(r.display.text(name), " ") << name;
             EXPECT_EQ(r.state.Status.SourceRateMeasured[0], 3.25);
             EXPECT_EQ(r.display.text("Pressure"), "2.5E-5");
             EXPECT_EQ(r.display.text("PressP2"), "<unset>"); // not in manual mode
             EXPECT_EQ(r.display.text("Crucible_X"), ">>");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig rig;
        c.set(rig);
        rig.tick();
        c.check(rig);
    }
}

TEST(MonitorLoop, ChipChangeStateArmsTheCalibrationOnce)
{
    LoopRig rig;
    int calibrations = 0;
    // The job disables itself when it runs, so one arming gives one calibration, and a higher
    // count would mean that the loop had armed it again.
    rig.scheduler.addJob(job::kAutoCalibration, 500ms, [&] {
        ++calibrations;
        rig.scheduler.setEnabled(job::kAutoCalibration, false);
    });
    rig.state.Status.DMStateText = MonitorLoop::kChipChangeState;
    // Long enough for a tick to see the new state, so the job is armed somewhere within these 200
    // ms. It falls due between 3,800,000 and 3,800,200 ms after the start.
    rig.clock.advance(rig.scheduler, 200ms);
    ASSERT_TRUE(rig.scheduler.isEnabled(job::kAutoCalibration));
    EXPECT_EQ(rig.scheduler.period(job::kAutoCalibration), 3'800'000ms);
    // Later ticks in the state do not restart it: it runs 3,800 s after it was armed.
    rig.clock.advance(rig.scheduler, 3'799'700ms);
    // 3,799,900 ms have passed, just short of the earliest due time. The next 400 ms lead to
    // 3,800,300, past the latest one. Had later ticks restarted the period, the job would not have
    // run by then.
    EXPECT_EQ(calibrations, 0);
    rig.clock.advance(rig.scheduler, 400ms);
    EXPECT_EQ(calibrations, 1);
    // Half a second after the state ends it runs once more.
    rig.state.Status.DMStateText = "Standby";
    // The tick that sees the state end re-arms the job with 500 ms. At most 200 ms have passed
    // since, so the count is still 1; the 600 ms below take it past the due time.
    rig.clock.advance(rig.scheduler, 200ms);
    EXPECT_EQ(rig.scheduler.period(job::kAutoCalibration), 500ms);
    EXPECT_EQ(calibrations, 1);
    rig.clock.advance(rig.scheduler, 600ms);
    EXPECT_EQ(calibrations, 2);
    // Ten periods' worth of further time brings no third run: ticks outside the state must not arm
    // the job again.
    rig.clock.advance(rig.scheduler, 5s);
    EXPECT_EQ(calibrations, 2);
}

TEST(MonitorLoop, RunningProcessBranchesAndClocks)
{
    struct Case
    {
        const char* name;
        std::function<void(LoopRig&)> set;
        std::function<void(const LoopRig&)> check;
    };
    const Case cases[] = {
        {"deposit of an optical layer hands over and feeds the chart",
         [](LoopRig& r) {
             r.state.RunStateText = "Deposit";
             r.state.Status.DMStateText = "Deposit";
             r.state.Status.OMSignal = 37.5;
             // One millisecond past 135,000, where the time axis moves from a maximum of 2.5 to
             // 3.5 minutes. The point's x value is the same time in minutes, about 2.25.
             r.state.Status.DepositTimer = 135'001;
             r.state.Status.RateMeasured = 4.0;
             // The chart point holds rate, deviation from the set point, power and thickness; the
             // deviation is 4.0 - 5.0 = -1.0.
             r.state.Layer.LayerRateSetPoint = 5.0;
             r.state.Status.SourcePower = {22.0, 0, 0};
             r.state.Status.ThicknessMeasured = 0.6;
             // 3,725 s are 1 h 2 min 5 s. The state's start is measured against the clock's
             // running time, whereas process and layer starts are measured against its date and
             // time.
             r.state.Status.DMStateStartTime = 1h - 3725s;
             r.state.Layer.ProcessStartTime = r.clock.dateTime() - 2h;
             r.state.Layer.LayerStartTime = r.clock.dateTime() - 59s;
         },
         [](const LoopRig& r) {
             EXPECT_EQ(r.evaluation.calls, 1);
             EXPECT_EQ(r.evaluation.omTestCalls, 0);
             EXPECT_EQ(r.state.TermSignal, 37.5);
             // A failed ASSERT leaves this lambda, so points[0] is not read from an empty list.
             ASSERT_EQ(r.display.points.size(), 1u);
             EXPECT_DOUBLE_EQ(r.display.points[0].first, 135'001 / 60000.0);
             EXPECT_EQ(r.display.points[0].second, (std::array<double, 4>{4.0, -1.0, 22.0, 0.6}));
             ASSERT_TRUE(r.display.axis);
             EXPECT_EQ(r.display.axis->maximum, 3.5);
             EXPECT_EQ(r.display.text("JvGHP1"), "02:00:00");
             EXPECT_EQ(r.display.text("JvGHP5"), "00:00:59");
             EXPECT_EQ(r.display.text("JvGHP4"), "01:02:05");
             EXPECT_EQ(r.display.text("AVLabel165"), "           State Time");
         }},
        {"the controller's simulation keeps the error-analysis row",
         [](LoopRig& r) {
             r.state.Status.SimulationMode = true;
             r.state.RunStateText = "Deposit";
             r.state.Status.DMStateText = "Deposit";
             r.state.Status.ThicknessMeasured = 0.5;
             r.state.Status.LayerXtalTarget = 0.75;
         },
         [](const LoopRig& r) {
             // The sheet holds the state's thickness values times 100: 0.5 gives 50, and the
             // difference 0.5 - 0.75 gives -25.
             EXPECT_DOUBLE_EQ(r.process.F1Book9.number(1, ErrorCol::DepositedThickness), 50.0);
             EXPECT_DOUBLE_EQ(r.process.F1Book9.number(1, ErrorCol::DeltaThickness), -25.0);
             EXPECT_EQ(r.state.MonitorLoopTick, 1);
             EXPECT_EQ(r.evaluation.calls, 1);
         }},
        {"a crystal layer deposits without the evaluation",
         [](LoopRig& r) {
             // This cutoff replaces the rig's "Auto", which is what makes the layer an optical
             // one. The chart still gets its point, but no axis is set because the deposit timer
             // is still 0.
             r.process.runSheet.F1Book3.setText(1, TermCol::Cutoff, "T&P");
             r.state.RunStateText = "Deposit";
             r.state.Status.DMStateText = "Deposit";
         },
         [](const LoopRig& r) {
             EXPECT_EQ(r.evaluation.calls, 0);
             EXPECT_EQ(r.display.points.size(), 1u);
             EXPECT_FALSE(r.display.axis); // no deposition time yet
         }},
        {"a manual target deposits without the evaluation",
         [](LoopRig& r) {
             // The layer remains "Auto" here, so it is the manual target alone that keeps the
             // evaluation from being called.
             r.state.ManualTarget = "1.5";
             r.state.RunStateText = "Deposit";
             r.state.Status.DMStateText = "Deposit";
         },
         [](const LoopRig& r) { EXPECT_EQ(r.evaluation.calls, 0); }},
        {"a stopped run pauses: no evaluation, fit stopped, chart time frozen",
         [](LoopRig& r) {
             // ProcessRunning stays set as well, so the stop has to take precedence over it.
             setRunFlags(r.state, [](RunFlags& f) { f.ProcessStopped = true; });
             r.state.OMFitReady = true;
             r.state.RunStateText = "Deposit";
             r.state.Status.DMStateText = "Process Stopped";
             // While stopped, the state clock counts from this moment: 90 s give 00:01:30.
             r.state.Status.ProgramStopTime = 1h - 90s;
             r.state.Layer.OMChartTime = 12345;
         },
         [](const LoopRig& r) {
             EXPECT_EQ(r.evaluation.calls, 0);
             EXPECT_TRUE(r.display.points.empty());
             EXPECT_FALSE(r.state.OMFitReady);
             EXPECT_FALSE(r.scheduler.isEnabled(job::kOpticalFit));
             // The chart time reached so far becomes the base, so the time before the pause is not
             // lost.
             EXPECT_EQ(r.state.Layer.OMChartTimeBase, 12345);
             EXPECT_EQ(r.display.slopeResets, 1);
             EXPECT_EQ(r.display.text("JvGHP4"), "00:01:30");
             EXPECT_EQ(r.display.text("AVLabel165"), "           State Time");
         }},
        {"a timed state counts down, beyond 25 days too",
         [](LoopRig& r) {
             r.state.Status.DMStateText = "OM Chip Change / SO Idle Time";
             // 30 days are 2,592,000,000 ms, more than a signed 32-bit integer holds, so the LL
             // must stay on the first factor. One second of the 720 hours has passed, which leaves
             // 719:59:59.
             r.state.Layer.Timings.OMChipSoiMs = 30LL * 24 * 3600 * 1000;
             r.state.Status.DMStateStartTime = 1h - 1s;
         },
         [](const LoopRig& r) {
             EXPECT_EQ(r.display.text("JvGHP4"), "719:59:59");
             EXPECT_EQ(r.display.text("AVLabel165"), "  Remaining State Time");
         }},
        {"an ended process keeps its clocks and counts from its end",
         [](LoopRig& r) {
             r.state.Status.DMStateText = "Standby";
             r.state.Layer.ProcessEnded = true;
             // After the end the state clock counts from here, 61 s giving 00:01:01, while the
             // process clock and the caption are no longer written.
             r.state.Layer.ProcessEndTime = r.clock.dateTime() - 61s;
         },
         [](const LoopRig& r) {
             EXPECT_EQ(r.display.text("JvGHP1"), "<unset>");
             EXPECT_EQ(r.display.text("JvGHP4"), "00:01:01");
             EXPECT_EQ(r.display.text("AVLabel165"), "<unset>");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig rig;
        // Set before the case's own function, so that a case can add further flags on top.
        setRunFlags(rig.state, [](RunFlags& f) { f.ProcessRunning = true; });
        c.set(rig);
        rig.tick();
        c.check(rig);
    }
}

// No run flag is set here. The signal is still taken over as the plotted value, but fit, slope and
// progress are reset.
TEST(MonitorLoop, IdleStandbyShowsTheStateTime)
{
    LoopRig rig;
    rig.state.Status.DMStateText = "Standby";
    rig.state.Status.DMStateStartTime = 1h - 59s;
    rig.state.Status.OMSignal = 48.0;
    rig.state.OMFitReady = true;
    rig.tick();
    EXPECT_EQ(rig.display.text("JvGHP4"), "00:00:59");
    EXPECT_EQ(rig.display.text("AVLabel165"), "           State Time");
    EXPECT_EQ(rig.display.slopeResets, 1);
    EXPECT_EQ(rig.state.OMSignalPlotted, 48.0);
    EXPECT_FALSE(rig.state.OMFitReady);
    EXPECT_EQ(rig.display.progress, 0);
    EXPECT_EQ(rig.display.text("JvGHP3"), "Standby");
}

TEST(MonitorLoop, FormatMsAsHMSAndTheTimeAxisAtTheirBoundaries)
{
    // Times round to the nearest second, halves upward, and the carry goes through: 3,599,500 ms
    // becomes a full hour, not 00:59:60. Hours are not wrapped and grow to three digits from 100
    // on.
    const std::pair<std::int64_t, const char*> texts[] = {
        {0, "00:00:00"},         {59'000, "00:00:59"},     {3'599'500, "01:00:00"},
        {3'725'000, "01:02:05"}, {3'725'500, "01:02:06"}, {360'000'000, "100:00:00"},
    };
    for (const auto& [ms, text] : texts)
        EXPECT_EQ(FormatMsAsHMS(ms), text) << ms;

    struct Axis
    {
        std::int64_t ms;
        double maximum, increment;
        const char* title;
    };
    // A scale serves until it is 90 % full: 135,000 ms are 2.25 of 2.5 minutes, 3,240,000 ms are
    // 54 of 60 minutes and 32,400,000 ms are 9 of 10 hours. One millisecond more selects the next
    // scale. The increment is a fifth of the maximum, such as 3.5 / 5 = 0.7.
    const Axis axes[] = {
        {1, 2.5, 0.5, "Time [min]"},           {135'000, 2.5, 0.5, "Time [min]"},
        {135'001, 3.5, 0.7, "Time [min]"},     {3'240'000, 60, 12, "Time [min]"},
        {3'240'001, 1.5, 0.3, "Time [hour]"},  {32'400'000, 10, 2, "Time [hour]"},
        {32'400'001, 20, 4, "Time [hour]"},
    };
    for (const Axis& a : axes) {
        const auto axis = timeAxisFor(a.ms);
        ASSERT_TRUE(axis) << a.ms;
        EXPECT_EQ(axis->maximum, a.maximum) << a.ms;
        EXPECT_DOUBLE_EQ(axis->increment, a.increment) << a.ms;
        EXPECT_EQ(axis->title, a.title) << a.ms;
    }
    // No time has passed, so there is no axis to choose; callers must test the result before using
    // it.
    EXPECT_FALSE(timeAxisFor(0));
    EXPECT_EQ(timeAxisFor(3'240'001)->minutesPerUnit, 60.0);
}
