// The optical-monitor page's switches over the command sequencer and a recording controller, in
// virtual time.
#include "monitor/model/optical/OpticalMonitorOptions.h"

#include "monitor/model/JobNames.h"
#include "MonitorFakes.h"

#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/optical/LayerTermination.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/optical/OpticalSignalFit.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using W = RecordingOpcClient::Write;

// Connects the controller before a test begins, so that the commands sent by the switches are
// recorded as writes.
struct OptionsRig : SequencerRig
{
    OptionsRig() { controller.connectToServer(); }

    // Returns only what is written during the given time, because the earlier record is cleared
    // first. A caller that still needs the earlier writes must copy them before the call.
    std::vector<W> run(std::chrono::milliseconds duration)
    {
        controller.clearWrites();
        clock.advance(scheduler, duration);
        return controller.writes();
    }

    OpticalMonitorOptions options{state, scheduler, seq, clients};
};

// Answers the questions and counts them.
struct Answers
{
    // Refuses unless a test sets it, so a question that is asked unexpectedly leaves the box
    // checked.
    bool yes = false;
    std::vector<std::string> asked;
    OpticalMonitorOptions::Question question()
    {
        // The function refers back to this object, so the object must outlive it; the answer is
        // read when the question is asked, not when the function is made.
        return [this](const std::string& text) {
            asked.push_back(text);
            return yes;
        };
    }
};

} // namespace

TEST(OpticalMonitorOptions, TerminateEndsTheLayerOnceEvenWhenPressedTwice)
{
    OptionsRig r;
    EXPECT_TRUE(r.options.OM_StopClick());
    r.controller.clearWrites();
    r.clock.advance(r.scheduler, 150ms); // past the end-of-layer write
    // The first press's sequence is still running at 150 ms, so this press is turned down and must
    // add no second end-of-layer write.
    EXPECT_FALSE(r.options.OM_StopClick());
    // Copied here because run() clears the record; joined with the later writes, it shows the
    // whole sequence from just after the first press.
    const std::vector<W> first = r.controller.writes();
    const std::vector<W> rest = r.run(1s);
    std::vector<W> all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all, (std::vector<W>{{3, 6, "0"}}));
    EXPECT_FALSE(r.scheduler.isEnabled(job::kLayerTermination));
    // Once the sequence has ended a new press ends the (next) layer again.
    EXPECT_TRUE(r.options.OM_StopClick());
    EXPECT_EQ(r.run(1s), (std::vector<W>{{3, 6, "0"}}));
}

TEST(OpticalMonitorOptions, ClearingCyclesOrAutoAsksAndARefusalKeepsTheBoxChecked)
{
    struct Case
    {
        // The flag is the opposite of the box: an agreed clearing returns an unchecked box and
        // sets the flag, while a refusal returns a checked box and leaves the flag off.
        bool cycles, yes, box, flag;
    };
    for (const Case& c : {Case{true, true, false, true}, Case{true, false, true, false},
                          Case{false, true, false, true}, Case{false, false, true, false}}) {
        OptionsRig r;
        Answers a;
        a.yes = c.yes;
        const bool box = c.cycles ? r.options.Skip_CyclesClick(false, a.question())
                                  : r.options.Auto_TermClick(false, a.question());
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(c.cycles ? r.state.Layer.SkipCycles : r.state.Layer.AutoTerminationOff, c.flag);
        ASSERT_EQ(a.asked.size(), 1u);
        EXPECT_EQ(a.asked[0],
                  c.cycles ? OpticalMonitorOptions::kCyclesQuestion : OpticalMonitorOptions::kAutoQuestion);
        // Checking the box again switches the flag off without a question.
        EXPECT_TRUE(c.cycles ? r.options.Skip_CyclesClick(true, a.question())
                             : r.options.Auto_TermClick(true, a.question()));
        EXPECT_FALSE(r.state.Layer.SkipCycles || r.state.Layer.AutoTerminationOff);
        EXPECT_EQ(a.asked.size(), 1u);
    }
}

TEST(OpticalMonitorOptions, AutoClearedByTheLayerPreparationAsksNothingOnceAndThenAsksAgain)
{
    OptionsRig r;
    Answers a;
    // This mark lets one clearing through without a question and is used up by it. The second
    // clearing below is therefore asked about, and the default refusal returns the box as checked.
    r.state.Layer.AutoTermUncheckedByCode = true;
    EXPECT_FALSE(r.options.Auto_TermClick(false, a.question()));
    EXPECT_TRUE(a.asked.empty());
    EXPECT_TRUE(r.state.Layer.AutoTerminationOff);
    EXPECT_FALSE(r.state.Layer.AutoTermUncheckedByCode);
    r.options.Auto_TermClick(true, a.question());
    EXPECT_TRUE(r.options.Auto_TermClick(false, a.question()));
    EXPECT_EQ(a.asked.size(), 1u);
}

TEST(OpticalMonitorOptions, AutoTakesEffectAtTheNextTickOfTheTerminationRules)
{
    OptionsRig r;
    r.state.OMStabilityFactor = 0.988;
    r.state.OMFitReady = true;
    r.state.Layer.OMSlopeLimit = 10.0;
    r.state.Layer.FullFitSlopeInUse = r.state.Layer.ShortFitSlopeInUse = true;
    r.state.Layer.LayerStartSignal = 20.0;
    OpticalFitState fit;
    fit.PDPCount = 20;
    fit.OMLocalFitCount = 6;
    fit.PDPWindowMinutes = fit.PDPCount * 500.0 / 60000.0;
    fit.OMLocalWindowMinutes = fit.OMLocalFitCount * 500.0 / 60000.0;
    // The rules share the monitor state with the options, so a click reaches them through the flag
    // there, with no call between the two.
    LayerTermination term(r.state);
    TerminationInputs in;
    in.group0Active = true;
    in.row.cutoff = "Manual"; // automatic termination only while "Auto" is checked
    in.row.endSignal = "T=45.000";
    in.row.relativeText = "10.00";
    in.row.relative = 10.0;
    // A signal rising with slope 1 %/min through the end signal.
    const auto tick = [&](std::int64_t ms, double signal) {
        // The time is one sample past the window, 21 * 500 ms = 0.175 min. Taking it off the
        // constant term makes the fitted line pass through the given signal exactly there.
        const double t = (fit.PDPCount + 1) * 500.0 / 60000.0;
        r.state.Layer.OMFitCoefficients = {signal - t, 1.0, 0.0};
        // The fit, the present time and the deposit timer get the same value, so the fit is never
        // out of date when the rules look at it.
        fit.OMFitTimeMs = in.nowMs = in.depositTimerMs = ms;
        return term.tick(fit, in);
    };
    Answers a;
    a.yes = true;
    EXPECT_FALSE(tick(0, 30.0).terminate);
    r.options.Auto_TermClick(false, a.question());
    // The signal is already past the end signal of 45, so only the cleared box holds the layer
    // back; checking it again ends the layer at the next tick.
    EXPECT_FALSE(tick(20000, 45.01).terminate);
    r.options.Auto_TermClick(true, a.question());
    EXPECT_TRUE(tick(40000, 45.02).terminate);
}

TEST(OpticalMonitorOptions, TheExtrapolationFactorSetsTheFitAndItsTime)
{
    OptionsRig r;
    OpticalFitSettings settings;
    // The options keep this pointer and write each new factor through it, so the settings must
    // live as long as they are used.
    r.options.setFitSettings(&settings);
    EXPECT_EQ(r.options.PolyET(), "1000");
    struct Case
    {
        double value;
        int steps;
        const char* shown;
    };
    // The factor becomes a whole number of steps from 1 to 6, each 500 ms long: 2.4 gives 2 steps
    // and 1000 ms, 0 is raised to 1 and 9 is cut to 6.
    for (const Case& c : {Case{6, 6, "3000"}, Case{2.4, 2, "1000"}, Case{0, 1, "500"}, Case{9, 6, "3000"}}) {
        r.options.SpinE2Change(c.value);
        EXPECT_EQ(r.options.OMExtrapolationSteps(), c.steps);
        EXPECT_DOUBLE_EQ(r.options.OMExtrapolationMinutes() * 60000.0, c.steps * 500.0);
        EXPECT_EQ(r.options.PolyET(), c.shown);
        EXPECT_DOUBLE_EQ(settings.extrapolationFactor, c.steps);
    }
}

TEST(OpticalMonitorOptions, NoiseChoicesAndTheRateDisturbanceOfTheSimulation)
{
    OptionsRig r;
    EXPECT_DOUBLE_EQ(r.options.RadioGClick(3), 0.03);
    EXPECT_DOUBLE_EQ(r.state.OMSignalNoise, 0.03);
    // The argument is the number of a choice, not a noise level: choice 3 stands for 0.03, but
    // choice 17 for 10.0.
    EXPECT_DOUBLE_EQ(r.options.RadioGClick(17), 10.0);
    EXPECT_EQ(OpticalMonitorOptions::noiseCaption(17), "10.0");
    EXPECT_EQ(OpticalMonitorOptions::noiseCaption(6), "0.10");
    EXPECT_DOUBLE_EQ(r.options.RadioGClick(0), 0.0);

    // In production mode nothing is sent.
    r.controller.clearWrites();
    EXPECT_FALSE(r.options.RateDisturbClick(true, false));
    EXPECT_TRUE(r.controller.writes().empty());
    EXPECT_TRUE(r.options.RateDisturbClick(true, true));
    // The result tells whether the command was sent, not whether the disturbance is on, so
    // switching it off also returns true.
    EXPECT_TRUE(r.options.RateDisturbClick(false, true));
    EXPECT_EQ(r.controller.writes(), (std::vector<W>{{0, 40, "1"}, {0, 40, "0"}}));
    // Without its group the write cannot go out, and the click reports false even in simulation.
    r.clients.disconnectGroup(0);
    EXPECT_FALSE(r.options.RateDisturbClick(true, true));
}

TEST(OpticalMonitorOptions, TheSignalAndGraphChartsKeepTheirLeastSpans)
{
    const auto expect = [](const AxisScale& a, double min, double max, double inc) {
        EXPECT_NEAR(a.minimum, min, 1e-12);
        EXPECT_NEAR(a.maximum, max, 1e-12);
        EXPECT_NEAR(a.increment, inc, 1e-12);
    };
    // A span under the least one is widened downwards and the maximum stays: 40 to 40.5 becomes
    // 39.5 to 40.5, with a tenth of the span as increment.
    expect(OpticalMonitorOptions::signalZoomLeft(40.0, 40.5), 39.5, 40.5, 0.1);
    expect(OpticalMonitorOptions::signalZoomLeft(40.0, 60.0), 40.0, 60.0, 2.0);
    // Here the least span is 0.05 and the increment a fifth of it: 1.02 - 0.05 = 0.97, in steps of
    // 0.01.
    expect(OpticalMonitorOptions::signalZoomBottom(1.0, 1.02), 0.97, 1.02, 0.01);
    expect(OpticalMonitorOptions::graphZoomTop(1.0, 1.02), 0.97, 1.02, 0.01);
    // The graph's bottom axis has a least span of 0.5, so 10 to 10.2 starts at 9.7; the span of 2
    // below is wide enough and keeps its ends, with steps of 0.4.
    expect(OpticalMonitorOptions::graphZoomBottom(10.0, 10.2), 9.7, 10.2, 0.1);
    expect(OpticalMonitorOptions::graphZoomBottom(10.0, 12.0), 10.0, 12.0, 0.4);
}
