/*
 * Drives the LED and last layer jobs through a simulated link and clock, then the manual panel
 * buttons that depend on them. A delivered item shows nothing by itself: a tick after 200 ms
 * switches the LEDs of changed channels and raises their dirty flags, and the function indicators
 * then recolour the buttons and lower the flags. The tests therefore deliver first and advance the
 * clock afterwards, 200 ms for LEDs and 400 ms for buttons. Items map to channels by a fixed
 * offset: 53 + n for outputs, 85 + n for inputs, 101 + n for relays.
 */
#include "monitor/model/link/IoIndicatorJobs.h"

#include "MonitorFakes.h"

#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/manual/PlantFunctionIndicators.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

namespace {

// Keeps the last state per LED and the last text per panel, so an absent key means that nothing
// was shown; ledCalls also counts repeated calls for the same LED.
struct RecordingIoDisplay : IoIndicatorDisplay
{
    std::map<std::pair<IoTable, int>, bool> leds;
    std::map<LastLayerPanel, std::string> panels;
    int ledCalls = 0;
    void showIoLed(IoTable table, int n, bool on) override
    {
        leds[{table, n}] = on;
        ++ledCalls;
    }
    void showLastLayer(LastLayerPanel panel, const std::string& text) override { panels[panel] = text; }
};

// The monitor's link jobs with the indicator jobs on top, the controller connected.
struct IndicatorRig : MonitorRig
{
    RecordingIoDisplay display;
    IoIndicatorJobs leds{state.Items, scheduler, display};
    // Connects only after the base and the members above are built, since they are constructed
    // before this body runs.
    IndicatorRig() { controller.connectToServer(); }
    void deliver(int item, const std::string& text) { controller.deliverDataChange(0, item, text); }
};

TEST(IoIndicatorJobs, ChangedChannelsSwitchTheirLedsOnTheNextTickAndRaiseTheirDirtyFlags)
{
    IndicatorRig rig;
    rig.deliver(56, "True");  // OUT 3
    rig.deliver(89, "true");  // IN 4
    rig.deliver(103, "1");    // REL 2
    // A change to off counts like a change to on: OUT 4 must appear in the map with false, not be
    // left out.
    rig.deliver(57, "False"); // OUT 4
    rig.clock.advance(rig.scheduler, 199ms);
    EXPECT_EQ(rig.display.ledCalls, 0);
    rig.clock.advance(rig.scheduler, 1ms);
    const std::map<std::pair<IoTable, int>, bool> expected = {{{IoTable::Outputs, 3}, true},
                                                              {{IoTable::Outputs, 4}, false},
                                                              {{IoTable::Inputs, 4}, true},
                                                              {{IoTable::Relays, 2}, true}};
    EXPECT_EQ(rig.display.leds, expected);
    EXPECT_TRUE(rig.leds.OutputDirty[3] && rig.leds.OutputDirty[4] && rig.leds.InputDirty[4] &&
                rig.leds.RelayDirty[2]);
    EXPECT_FALSE(rig.leds.OutputDirty[1] || rig.leds.RelayDirty[1]);

    // Two changes between ticks: the second value counts. Unchanged items are left alone.
    rig.display.leds.clear();
    rig.deliver(56, "False");
    rig.deliver(56, "True");
    rig.clock.advance(rig.scheduler, 200ms);
    EXPECT_EQ(rig.display.leds, (std::map<std::pair<IoTable, int>, bool>{{{IoTable::Outputs, 3}, true}}));
}

TEST(IoIndicatorJobs, AnUnreadableTextSkipsOnlyItsOwnIndicator)
{
    IndicatorRig rig;
    rig.deliver(55, "True");
    rig.clock.advance(rig.scheduler, 200ms);
    // Lowered by hand after the readable change, so that a flag raised by the garbage text would
    // show.
    rig.leds.OutputDirty[2] = false;
    rig.deliver(55, "garbage"); // OUT 2
    rig.deliver(56, "True");
    rig.deliver(60, "True");
    rig.deliver(34, "n/a"); // the layer's time
    rig.deliver(35, "1.5");
    rig.clock.advance(rig.scheduler, 200ms);
    EXPECT_TRUE(rig.display.leds.at({IoTable::Outputs, 2})); // as it was
    EXPECT_FALSE(rig.leds.OutputDirty[2]);
    EXPECT_TRUE(rig.display.leds.at({IoTable::Outputs, 3}));
    EXPECT_TRUE(rig.display.leds.at({IoTable::Outputs, 7}));
    // Item 34 had no readable text in this test, so its panel was not called at all, while item 35
    // delivered after it still came through.
    EXPECT_EQ(rig.display.panels.count(LastLayerPanel::MRLD_ST), 0u);
    EXPECT_EQ(rig.display.panels.at(LastLayerPanel::MRLD_TT), "1.500");
}

TEST(IoIndicatorJobs, TheLastLayerPanelsShowAFinishedLayersNineValues)
{
    IndicatorRig rig;
    // Delivered to items 31 to 39 in this order. The time is in milliseconds: 3723600 is 3723.6 s,
    // or 1 h 2 min 3.6 s, which rounds to 01:02:04. Other values round to their panel's decimals,
    // such as 4.25 to 4.3 and 37.04 to 37.0.
    const char* const texts[] = {"TiO2", "7", "Deposit", "3723600", "1.2", "1.2346", "4.25", "37.04", "5994321"};
    for (int k = 0; k < 9; ++k)
        rig.deliver(31 + k, texts[k]);
    rig.clock.advance(rig.scheduler, 200ms);
    const std::map<LastLayerPanel, std::string> expected = {
        {LastLayerPanel::MRLD_LM, "TiO2"},     {LastLayerPanel::MRLD_LN, "7"},
        {LastLayerPanel::MRLD_S, "Deposit"},   {LastLayerPanel::MRLD_ST, "01:02:04"},
        {LastLayerPanel::MRLD_TT, "1.200"},    {LastLayerPanel::MRLD_DT, "1.235"},
        {LastLayerPanel::MRLD_DR, "4.3"},      {LastLayerPanel::MRLD_SP, "37.0"},
        {LastLayerPanel::MRLD_XF, "5994321"}};
    EXPECT_EQ(rig.display.panels, expected);
}

TEST(PlantFunctionIndicators, ButtonsFollowTheOutputOrRelayOfTheirFunction)
{
    IndicatorRig rig;
    RecordingSequencerDisplay sequencerDisplay;
    CommandSequencer sequencer(rig.state, rig.scheduler, rig.jobs.clients(), sequencerDisplay);
    ManualHardwareControl control(rig.state, rig.scheduler, sequencer);
    IoAssignmentTables io;
    io.write(IoTable::Outputs, 5, "Gas 1 On/Off", IoTextKind::Pick);
    io.write(IoTable::Outputs, 6, "User Output 2", IoTextKind::Pick);
    io.write(IoTable::Relays, 2, "SRC 4 Shutter", IoTextKind::Setup);
    io.write(IoTable::Relays, 3, "Gas 1 On/Off", IoTextKind::Setup);
    // The last channel of each table.
    io.write(IoTable::Outputs, 32, "User Output 1", IoTextKind::Pick);
    io.write(IoTable::Relays, 15, "SRC 1 Shutter", IoTextKind::Setup);
    control.MapManualPanelInputs(io);
    // Captured by reference in the callback, so the later change to 7 takes effect without
    // rebuilding the indicators.
    std::string layerSource = "4";
    PlantFunctionIndicators functions(rig.state.Items, rig.leds, control, rig.scheduler,
                                      [&] { return layerSource; });
    int repaints = 0;
    functions.onColorsChanged = [&] { ++repaints; };
    ASSERT_EQ(control.color(ManualButton::Src4SBtn), ManualButtonColor::Red);

    rig.deliver(103, "True"); // REL 2
    rig.deliver(58, "True");  // OUT 5: MFC 1 by its output
    rig.deliver(62, "True");  // OUT 9: no function of the panel
    rig.deliver(85, "True");  // OUT 32
    rig.deliver(116, "True"); // REL 15
    rig.clock.advance(rig.scheduler, 400ms);
    EXPECT_EQ(control.color(ManualButton::Src4SBtn), ManualButtonColor::Green);
    EXPECT_EQ(control.color(ManualButton::MFC1Btn), ManualButtonColor::Green);
    EXPECT_EQ(control.color(ManualButton::User2Btn), ManualButtonColor::Red);
    EXPECT_EQ(control.color(ManualButton::User1Btn), ManualButtonColor::Green);
    EXPECT_EQ(control.color(ManualButton::Src1SBtn), ManualButtonColor::Green);
    // A flag is lowered once its change is handled, even that of OUT 9, which has no button to
    // colour.
    EXPECT_FALSE(rig.leds.OutputDirty[9] || rig.leds.RelayDirty[2] || rig.leds.OutputDirty[32] ||
                 rig.leds.RelayDirty[15]);
    EXPECT_GE(repaints, 1);

    // Gas 1 on an output and a relay: the one that changed last.
    rig.deliver(104, "False"); // REL 3
    rig.clock.advance(rig.scheduler, 400ms);
    EXPECT_EQ(control.color(ManualButton::MFC1Btn), ManualButtonColor::Red);

    // The manual source panel's buttons, only while enabled.
    functions.relayTick();
    // There is no colour at all while the buttons are disabled. Once enabled, a tick picks up the
    // standing state of source 4 without a new change: green for the shutter from REL 2, red for
    // the power.
    EXPECT_FALSE(functions.SourceButtons.shutterColor.has_value());
    functions.SourceButtons.shutterEnabled = true;
    functions.SourceButtons.powerEnabled = true;
    functions.relayTick();
    EXPECT_EQ(functions.SourceButtons.shutterColor, ManualButtonColor::Green);
    EXPECT_EQ(functions.SourceButtons.powerColor, ManualButtonColor::Red);
    // REL 2 goes off and the button of source 4 follows, but with the layer now on source 7 that
    // change no longer reaches the source panel, which keeps its green.
    layerSource = "7";
    rig.deliver(103, "False");
    rig.clock.advance(rig.scheduler, 400ms);
    EXPECT_EQ(control.color(ManualButton::Src4SBtn), ManualButtonColor::Red);
    EXPECT_EQ(functions.SourceButtons.shutterColor, ManualButtonColor::Green); // unchanged
}

} // namespace
