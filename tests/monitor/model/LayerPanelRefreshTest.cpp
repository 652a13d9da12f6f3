/*
 * Checks how the source, crucible, sweep and IAD controls are laid out after a layer's parameters
 * have been uploaded. The end of an upload sets a tick count to zero and starts a 100 ms job; its
 * first tick lays out the panels, and the twentieth shows the material, opens the manual panel in
 * manual mode and stops the job. Tests either advance the virtual clock to run the job through the
 * scheduler or call the refresh directly for a single tick. What the refresh shows is kept in the
 * recording display by control name.
 */
#include "monitor/model/run/LayerPanelRefresh.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

namespace {

// Controls that were never touched have no entry in these maps, so contains tells "not shown" from
// "shown blank", and at throws where a test expects a control that was left out.
struct RecordingPanels final : LayerPanelDisplay
{
    std::map<std::string, std::string> text;
    std::map<std::string, bool> headingActive;
    std::map<std::string, Selector> selector; // the fields last set, merged
    std::map<std::string, bool> enabled;
    std::string gas;
    bool gasOff = false;
    std::map<int, std::string> chartTitle;

    void showText(const std::string& control, const std::string& t) override { text[control] = t; }
    void showHeading(const std::string& control, const std::string& t, bool active) override
    {
        text[control] = t;
        headingActive[control] = active;
    }
    void updateSelector(const std::string& control, const Selector& change) override
    {
        // A change carries just the fields to set; the others are empty and keep their earlier
        // value. A field that no change has set stays without a value, which lets a test prove
        // that the refresh left it alone.
        Selector& s = selector[control];
        if (change.maximum)
            s.maximum = change.maximum;
        if (change.position)
            s.position = change.position;
        if (change.enabled)
            s.enabled = change.enabled;
    }
    void setEnabled(const std::string& control, bool on) override { enabled[control] = on; }
    void showGasFlow(const std::string& t, bool off) override
    {
        gas = t;
        gasOff = off;
    }
    void showRateChartTitle(int chart, const std::string& title) override { chartTitle[chart] = title; }
    void showCurrentLayer(int row) override { currentRow = row; }
    int currentRow = 0;
};

struct PanelRig
{
    // Sets up layer 2 as a single-material layer in Auto mode. The layer's parameters are texts,
    // as they are uploaded, and the tests below overwrite single entries before they start a
    // refresh.
    PanelRig()
    {
        process.runSheet.F1Book6.setText(2, 1, "TiO2");
        state.Layer.CurrentLayer = 2;
        setRunFlags(state, [](RunFlags& f) { f.RunMode = "Auto"; });
        LayerParameters& set = state.LayerParameterSet;
        // Entry 8 at "0" means no co-deposition. Of the others, "2" comes back as the layer's
        // sweep pattern and "4" as its IAD pattern, while source and crucible both read "3".
        set.Group3[8] = "0";
        set.Group3[13] = "3";
        set.Group3[14] = "2";
        set.Group3[15] = "4";
        set.Group3[19] = "3";
        // Entries 57 and 58 are the gas set points; with both at "0" there is no gas to switch.
        set.Group3[57] = "0";
        set.Group3[58] = "0";
        state.MonitorMaterial = "MgF2 manual";
        // The maps are read at the time of the call, so a test can fill them after the rig is
        // built. A source without an entry has crucible choice 0 and sweep pattern 1.
        refresh.crucibleChoiceOf = [this](int source) { return choice.contains(source) ? choice.at(source) : 0; };
        refresh.sweepSelectionOf = [this](int source) {
            return sweepChoice.contains(source) ? sweepChoice.at(source) : 1;
        };
    }
    // What the command sequencer does when an upload ends.
    void uploadEnds()
    {
        // The count goes back to zero before the job starts; otherwise a second upload would go on
        // from the old count and not lay out the panels again.
        state.ScreenItemsTick = 0;
        scheduler.start(job::kLayerPanelRefresh);
    }

    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    MonitorProcessModel process = newMonitorProcessModel();
    RecordingPanels display;
    std::map<int, int> choice;      // crucible-count choice by source
    std::map<int, int> sweepChoice; // sweep pattern chosen by source
    LayerPanelRefresh refresh{state, scheduler, process, display};
};

} // namespace

TEST(LayerPanelRefresh, CrucibleRangeDoublesWithTheChoice)
{
    // From choice 1 on the range is 2 to the power of choice + 1, so 2 gives 8 and 5 gives 64.
    // Choices 0 and -1 both give 1, outside that rule.
    const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {1, 4}, {2, 8}, {3, 16}, {4, 32}, {5, 64}};
    for (auto [choice, range] : cases)
        EXPECT_EQ(LayerPanelRefresh::crucibleRange(choice), range) << choice;
}

TEST(LayerPanelRefresh, SingleMaterialLayerOnSourceThreeLaysOutTheXPanelOnly)
{
    PanelRig rig;
    rig.choice[3] = 2;
    // The counts are indexed by source number less one, so this is source 3, whose crucible choice
    // of 2 gives the range of 8 checked below.
    rig.process.runSheet.SweepPatternCount[2] = 1;
    // A left-over read-out of an earlier layer, which the layout has to blank.
    rig.display.text["Rate_Y"] = "1.0";
    rig.uploadEnds();
    // One interval is one tick, enough for the layout but not for the material.
    rig.clock.advance(rig.scheduler, 100ms);

    const RecordingPanels& d = rig.display;
    EXPECT_EQ(d.text.at("Source_X"), "Source 3");
    EXPECT_TRUE(d.headingActive.at("Source_X"));
    EXPECT_EQ(d.text.at("Source_Y"), "Source Y");
    EXPECT_FALSE(d.headingActive.at("Source_Y"));
    EXPECT_FALSE(d.headingActive.at("Source_Z"));
    EXPECT_EQ(d.chartTitle.at(6), "Source 3 Rate (\u00C5/sec)");
    EXPECT_EQ(d.chartTitle.at(7), "Source Y Rate (\u00C5/sec)");
    EXPECT_EQ(d.chartTitle.at(8), "Source Z Rate (\u00C5/sec)");
    for (const char* blank :
         {"Rate_X", "Rate_Y", "Power_Z", "Cruc_Y", "Cruc_Z", "Crucible_Y", "Sweep_X", "Sweep_Y"})
        EXPECT_EQ(d.text.at(blank), " ") << blank;
    EXPECT_EQ(d.text.at("Cruc_X"), "3");
    EXPECT_EQ(d.selector.at("SX_Cruc").maximum, 8);
    EXPECT_EQ(d.selector.at("UD1").maximum, 8);
    // Comparing with false also fails for a field that was never set, so each selector must have
    // been disabled explicitly.
    for (const char* off : {"SX_Cruc", "SY_Cruc", "SZ_Cruc", "SX_Sweep", "SY_Sweep", "SZ_Sweep"})
        EXPECT_EQ(d.selector.at(off).enabled, false) << off;
    // One sweep pattern: the sweep selector's range and position stay as they were.
    EXPECT_FALSE(d.selector.at("SX_Sweep").maximum.has_value());
    // One IAD pattern: position 1 and disabled, whatever the layer asks for.
    EXPECT_EQ(d.selector.at("IAD_Ptn").position, 1);
    EXPECT_EQ(d.selector.at("IAD_Ptn").enabled, false);
    EXPECT_EQ(d.text.at("IADptn"), "1");
    EXPECT_EQ(d.currentRow, 2);
    EXPECT_TRUE(rig.scheduler.isEnabled(job::kLayerPanelRefresh));
    EXPECT_FALSE(d.text.contains("MaterialN"));

    // The material follows on the twentieth tick, 2 s after the upload, and the job stops.
    rig.clock.advance(rig.scheduler, 1800ms);
    EXPECT_FALSE(d.text.contains("MaterialN"));
    rig.clock.advance(rig.scheduler, 100ms);
    EXPECT_EQ(d.text.at("MaterialN"), "TiO2");
    EXPECT_FALSE(rig.scheduler.isEnabled(job::kLayerPanelRefresh));
    // In Auto mode the buttons of the manual panel are not set at all, neither on nor off.
    EXPECT_FALSE(d.enabled.contains("XPB11"));
}

TEST(LayerPanelRefresh, SweepAndIadPatternsFollowTheRunMode)
{
    for (const char* mode : {"Auto", "Manual"}) {
        SCOPED_TRACE(mode);
        PanelRig rig;
        setRunFlags(rig.state, [&](RunFlags& f) { f.RunMode = mode; });
        const bool manual = std::string(mode) == "Manual";
        rig.process.runSheet.SweepPatternCount[2] = 4;
        rig.process.runSheet.IADPatternCount = 8;
        // The operator's choice of 3 differs from the layer's pattern 2, so each read-out below
        // shows which of the two it follows.
        rig.sweepChoice[3] = 3;
        rig.uploadEnds();
        rig.refresh.RefreshLayerPanels();

        const RecordingPanels& d = rig.display;
        EXPECT_EQ(d.selector.at("SX_Sweep").maximum, 4);
        // The selector stands at the operator's 3 in both modes; just the text beside it changes
        // to the layer's 2 in Auto.
        EXPECT_EQ(d.selector.at("SX_Sweep").position, 3);
        EXPECT_EQ(d.selector.at("UD2").maximum, 4);
        EXPECT_EQ(d.selector.at("UD2").position, 3);
        // Manual shows the operator's pattern; Auto the layer's, with the selector left disabled.
        EXPECT_EQ(d.text.at("Sweep_X"), manual ? "3" : "2");
        EXPECT_EQ(d.text.at("Sweep"), manual ? "3" : " ");
        EXPECT_EQ(d.selector.at("SX_Sweep").enabled,
                  manual ? std::optional<bool>(true) : std::optional<bool>(false));
        // With more than one IAD pattern the position follows the layer's 4 in both modes, and the
        // mode decides only whether it can be changed.
        EXPECT_EQ(d.selector.at("IAD_Ptn").position, 4);
        EXPECT_EQ(d.selector.at("IAD_Ptn").enabled, manual);
        EXPECT_EQ(d.text.at("IADptn"), "4");
    }
}

TEST(LayerPanelRefresh, CoDepositionLaysOutTheSecondAndThirdSource)
{
    PanelRig rig;
    LayerParameters& set = rig.state.LayerParameterSet;
    set.Group3[8] = "1";
    // For the second material entry 1 is the crucible and entry 6 the source; Group5 holds the
    // same for the third, where source "0" means there is none.
    set.Group4[1] = "2";
    set.Group4[6] = "5";
    set.Group5[6] = "0";
    rig.choice[5] = 1;
    rig.uploadEnds();
    rig.refresh.RefreshLayerPanels();
    const RecordingPanels& d = rig.display;
    EXPECT_EQ(d.text.at("Source_Y"), "Source 5");
    EXPECT_TRUE(d.headingActive.at("Source_Y"));
    EXPECT_EQ(d.text.at("Source_Z"), "Source Z");
    EXPECT_FALSE(d.headingActive.at("Source_Z"));
    EXPECT_EQ(d.text.at("Cruc_Y"), "2");
    EXPECT_EQ(d.selector.at("SY_Cruc").maximum, 4);
    EXPECT_EQ(d.text.at("Cruc_Z"), " ");
    EXPECT_EQ(d.text.at("Sweep_Z"), " ");
    EXPECT_EQ(d.chartTitle.at(7), "Source 5 Rate (\u00C5/sec)");
    EXPECT_EQ(d.chartTitle.at(8), "Source Z Rate (\u00C5/sec)");

    // With a third material on source 6.
    set.Group5[1] = "4";
    set.Group5[6] = "6";
    // The new upload resets the tick count, so the next refresh lays out the panels again; d
    // refers to the same display and sees the result.
    rig.uploadEnds();
    rig.refresh.RefreshLayerPanels();
    EXPECT_EQ(d.text.at("Source_Z"), "Source 6");
    EXPECT_TRUE(d.headingActive.at("Source_Z"));
    EXPECT_EQ(d.text.at("Cruc_Z"), "4");
    // Source 6 has no entry in choice, so its choice is 0 and its range 1.
    EXPECT_EQ(d.selector.at("SZ_Cruc").maximum, 1);
    EXPECT_EQ(d.chartTitle.at(8), "Source 6 Rate (\u00C5/sec)");
}

TEST(LayerPanelRefresh, ManualModeOpensTheManualPanelOnTheTwentiethTick)
{
    PanelRig rig;
    setRunFlags(rig.state, [](RunFlags& f) { f.RunMode = "Manual"; });
    // The first source reports position 5 while the layer asks for crucible 3. In manual mode the
    // selectors and texts below must follow the reported position.
    rig.state.Status.SourceActPos = {"5", "", ""};
    rig.uploadEnds();
    // All twenty ticks pass in one step, the layout of the first included.
    rig.clock.advance(rig.scheduler, 2000ms);
    const RecordingPanels& d = rig.display;
    EXPECT_EQ(d.text.at("MaterialN"), "MgF2 manual");
    for (const char* on : {"XPB11", "XPB12", "XPB13", "XPB15", "UD1", "UD2"})
        EXPECT_TRUE(d.enabled.at(on)) << on;
    // No gas set points: the gas button is off and its read-out blank.
    EXPECT_FALSE(d.enabled.at("XPB14"));
    EXPECT_EQ(d.gas, " ");
    EXPECT_FALSE(d.gasOff);
    EXPECT_EQ(d.selector.at("UD1").position, 5);
    EXPECT_EQ(d.selector.at("SX_Cruc").position, 5);
    EXPECT_EQ(d.selector.at("SX_Cruc").enabled, true);
    EXPECT_EQ(d.text.at("Crucible"), "5");
    EXPECT_EQ(d.text.at("Cruc_X"), "5");
    EXPECT_FALSE(rig.scheduler.isEnabled(job::kLayerPanelRefresh));

    // A gas set point, and a co-deposition whose second source reports no position yet.
    PanelRig gas;
    setRunFlags(gas.state, [](RunFlags& f) { f.RunMode = "Manual"; });
    gas.state.LayerParameterSet.Group3[57] = "12.5";
    gas.state.LayerParameterSet.Group3[8] = "1";
    gas.state.LayerParameterSet.Group4[6] = "2";
    // Starting from 19 makes the single call below the twentieth tick, without the clock and
    // without the layout of the first tick.
    gas.state.ScreenItemsTick = 19;
    gas.refresh.RefreshLayerPanels();
    // With a set point present the gas button can be used, and the read-out says that the gas is
    // not flowing yet.
    EXPECT_EQ(gas.display.gas, "OFF");
    EXPECT_TRUE(gas.display.gasOff);
    EXPECT_TRUE(gas.display.enabled.at("XPB14"));
    // A source in use without a reported position is shown as 0, while a third source that is not
    // in use gets no text at all.
    EXPECT_EQ(gas.display.text.at("Cruc_Y"), "0");
    EXPECT_EQ(gas.display.selector.at("SY_Cruc").position, 0);
    EXPECT_FALSE(gas.display.text.contains("Cruc_Z"));
}
