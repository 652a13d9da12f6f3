/*
 * Checks how the I/O assignment decides which manual buttons work, and what a click on them sends
 * to the controller. The first tests turn small assignment tables into a panel map and compare
 * single entries. The later ones click buttons on a rig in virtual time: a click hands a flag to
 * the command sequencer, the write appears once the clock is run on, and the recorded writes are
 * compared in full. Since clicks are refused during lock-outs, the amount of time run between two
 * clicks is part of each test.
 */
#include "monitor/model/manual/ManualHardwareControl.h"

#include "MonitorFakes.h"

#include "link/OpcCatalogue.h"
#include "link/RecordingOpcClient.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/link/MonitorClients.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Rows = std::vector<std::pair<int, std::string>>;

// Each pair is a table row and the text assigned to it. The rows start at 1 here, because the map
// uses 0 for a text that no row carries.
struct Assignment
{
    Rows outputs, inputs, relays;
};

// Rows are written in the order listed. Relay texts go in as Setup and the other two tables as
// Pick, so a case need not name the kind.
IoAssignmentTables tablesOf(const Assignment& a)
{
    IoAssignmentTables io;
    for (const auto& [row, text] : a.outputs)
        io.write(IoTable::Outputs, row, text, IoTextKind::Pick);
    for (const auto& [row, text] : a.inputs)
        io.write(IoTable::Inputs, row, text, IoTextKind::Pick);
    for (const auto& [row, text] : a.relays)
        io.write(IoTable::Relays, row, text, IoTextKind::Setup);
    return io;
}

TEST(ManualPanelMap, ButtonsFollowTheAssignment)
{
    // One assignment and what the map must make of one button. An entry is an index into the
    // output or relay map, and the row beside it is the value expected there; 0 means not
    // assigned.
    struct Case
    {
        const char* name;
        Assignment io;
        ManualButton button;
        bool usable;
        int outputEntry, outputRow; // -1: not checked
        int relayEntry, relayRow;
    };
    // The HV output entry holds the row of the OFF-E text, not of the ON text, so these rows must
    // give 5 and not 9. The ON row only decides whether the button is usable.
    const Rows hvAll = {{5, "E-Gun 1 HV-OFF-E"}, {9, "E-Gun 1 HV-ON"}};
    const Rows hvInput = {{3, "E-Gun 1 HV"}};
    const std::vector<Case> cases = {
        {"HV without the ON output",
         {{{5, "E-Gun 1 HV-OFF-E"}}, hvInput, {}},
         ManualButton::EG1HVBtn,
         false,
         1,
         0,
         -1,
         0},
        {"HV without the feedback input", {hvAll, {}, {}}, ManualButton::EG1HVBtn, false, 1, 0, -1, 0},
        {"HV with the ON output above the OFF-E one",
         {{{9, "E-Gun 1 HV-OFF-E"}, {2, "E-Gun 1 HV-ON"}}, hvInput, {}},
         ManualButton::EG1HVBtn,
         true,
         1,
         9,
         -1,
         0},
        {"HV with all three", {hvAll, hvInput, {}}, ManualButton::EG1HVBtn, true, 1, 5, -1, 0},
        {"gun 2's gun button needs gun 2's texts",
         {hvAll, hvInput, {}},
         ManualButton::EG2GBtn,
         false,
         6,
         0,
         -1,
         0},
        {"gun 3 gun with all three",
         {{{30, "E-Gun 3 Gun-OFF-E"}, {31, "E-Gun 3 Gun-ON"}}, {{16, "E-Gun 3 Gun"}}, {}},
         ManualButton::EG3GBtn,
         true,
         10,
         30,
         -1,
         0},
        {"gas 1 on a relay only", {{}, {}, {{7, "Gas 1 On/Off"}}}, ManualButton::MFC1Btn, true, 22, 0, 12, 7},
        {"gas 2 on both",
         {{{4, "Gas 2 On/Off"}}, {}, {{2, "Gas 2 On/Off"}}},
         ManualButton::MFC2Btn,
         true,
         23,
         4,
         13,
         2},
        {"a user output in two rows keeps the last",
         {{{3, "User Output 4"}, {20, "User Output 4"}}, {}, {}},
         ManualButton::User4Btn,
         true,
         15,
         20,
         -1,
         0},
        {"source 2's shutter", {{}, {}, {{3, "SRC 2 Shutter"}}}, ManualButton::Src2SBtn, true, -1, 0, 1, 3},
        {"the chip change on the OM actuator",
         {{}, {}, {{15, "OM Actuator"}}},
         ManualButton::OMCCBtn,
         true,
         -1,
         0,
         16,
         15},
        {"IAD power on an output enables only the first",
         {{{1, "IAD Power"}}, {}, {}},
         ManualButton::IADPBtn2,
         false,
         21,
         1,
         15,
         0},
        {"an unassigned sweep",
         {hvAll, hvInput, {{3, "SRC 2 Shutter"}}},
         ManualButton::EG1SBtn,
         false,
         3,
         0,
         -1,
         0},
    };
    // One control serves the whole table, so every mapping has to replace the one before it. A row
    // left over from an earlier case would show up where a later case expects 0.
    MonitorRig rig;
    RecordingSequencerDisplay display;
    CommandSequencer sequencer(rig.state, rig.scheduler, rig.jobs.clients(), display);
    ManualHardwareControl control(rig.state, rig.scheduler, sequencer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control.MapManualPanelInputs(tablesOf(c.io));
        const ManualPanelMap& map = control.map();
        EXPECT_EQ(map.isUsable(c.button), c.usable);
        if (c.outputEntry >= 0) {
            EXPECT_EQ(map.ManualOutputMap[std::size_t(c.outputEntry)], c.outputRow);
        }
        if (c.relayEntry >= 0) {
            EXPECT_EQ(map.ManualRelayMap[std::size_t(c.relayEntry)], c.relayRow);
        }
        // The starting colour is checked for toggles only. It matters because a toggle's colour
        // decides whether its next click sends 1 or 0.
        if (manualButtonSpec(c.button).kind == ManualButtonKind::Toggle) {
            EXPECT_EQ(control.color(c.button), c.usable ? ManualButtonColor::Red : ManualButtonColor::Silver);
        }
    }
}

TEST(ManualPanelMap, AssignedInputsTurnTheirLampsOffColourRed)
{
    // User Input 3 stands in rows 6 and 11, and the later row wins, so its lamp must point to 11.
    // The one Ion Gauge row has to serve both ion gauge lamps.
    const ManualPanelMap map =
        mapManualPanel(tablesOf({{}, {{2, "Ion Gauge"}, {6, "User Input 3"}, {11, "User Input 3"}}, {}}));
    EXPECT_EQ(map.offColor(ManualLed::IonGLed1), kManualRed);
    EXPECT_EQ(map.offColor(ManualLed::IonGLed2), kManualRed);
    EXPECT_EQ(map.offColor(ManualLed::User3Led), kManualRed);
    EXPECT_EQ(map.offColor(ManualLed::User2Led), kManualGrey);
    EXPECT_EQ(map.offColor(ManualLed::IADPLed2), kManualGrey);
    EXPECT_EQ(map.inputOfLed[14], 11); // User Input 3, last row
    EXPECT_EQ(map.inputOfLed[20], 2);  // the ion gauge counts once
    // Nothing assigned: every button unusable.
    const ManualPanelMap none = mapManualPanel(IoAssignmentTables());
    for (int b = 0; b < kManualButtonCount; ++b)
        EXPECT_FALSE(none.isUsable(static_cast<ManualButton>(b))) << manualButtonSpec(ManualButton(b)).name;
}

// The panel over the command sequencer and a recording controller client with every group
// connected, in virtual time.
struct Panel : SequencerRig
{
    Panel()
    {
        controller.connectToServer();
        // Makes usable just what the tests below click: gun 1's HV with its three texts, one user
        // output and the shutters. The pump button stays unassigned, which gives a later test its
        // unusable button.
        control.MapManualPanelInputs(
            tablesOf({{{1, "E-Gun 1 HV-OFF-E"}, {2, "E-Gun 1 HV-ON"}, {6, "User Output 2"}},
                      {{1, "E-Gun 1 HV"}},
                      {{1, "SRC 2 Shutter"}, {2, "Xtal 1&2 Shutter"}, {3, "Xtal 3&4 Shutter"}}}));
    }

    // Runs the clock on by the duration and returns the writes made meanwhile.
    std::vector<RecordingOpcClient::Write> run(std::chrono::milliseconds duration = 1000ms)
    {
        // Clearing here loses no command, since a click's write is made by the scheduler during
        // the advance. The default of 1000 ms is also exactly the panel's lock-out, so a click
        // right after run() is accepted again.
        controller.clearWrites();
        clock.advance(scheduler, duration);
        return controller.writes();
    }

    // Built after the base rig, whose state, scheduler and sequencer it takes, and before the
    // constructor body, which already maps the inputs on it.
    ManualHardwareControl control{state, scheduler, seq};
};

using W = RecordingOpcClient::Write;

// Looks up the item number in group 6 by the flag's full name, so that expected writes need not
// repeat the number.
int item(const std::string& flag)
{
    return opcItemIndex(OpcClientKind::Controller, 6, "VCX-20.Flag." + flag);
}

TEST(ManualHardwareControl, AToggleSendsOneWhileRedAndZeroOnceGreen)
{
    Panel p;
    ASSERT_EQ(item("Source 2 Shutter"), 45);
    EXPECT_TRUE(p.control.click(ManualButton::Src2SBtn));
    EXPECT_EQ(p.state.ManualFlagItem, 45);
    EXPECT_EQ(p.run(), (std::vector<W>{{6, 45, "1"}}));
    // The test sets the colour itself, as no controller answers here. Without this the second
    // click would find the button red and send 1 again.
    p.control.setColor(ManualButton::Src2SBtn, ManualButtonColor::Green);
    EXPECT_TRUE(p.control.click(ManualButton::Src2SBtn));
    EXPECT_EQ(p.run(), (std::vector<W>{{6, 45, "0"}}));
    EXPECT_TRUE(p.seqDisplay.failures.empty());
}

TEST(ManualHardwareControl, ClicksWithinOneSecondOfARequestAreIgnored)
{
    Panel p;
    EXPECT_TRUE(p.control.click(ManualButton::User2Btn));
    std::vector<W> writes = p.run(600ms);
    EXPECT_FALSE(p.control.click(ManualButton::Src2SBtn));
    const std::vector<W> rest = p.run(399ms);
    // Each run() clears the record, so the writes of the 600 ms and 399 ms spans are joined before
    // they are compared. The refused click must have added nothing to either.
    writes.insert(writes.end(), rest.begin(), rest.end());
    EXPECT_FALSE(p.control.click(ManualButton::Src2SBtn)); // 999 ms after the first
    EXPECT_EQ(writes, (std::vector<W>{{6, item("User Output 2"), "1"}}));
    // Completes 600 + 399 + 1 = 1000 ms, the first moment at which the panel is free.
    p.run(1ms);
    EXPECT_FALSE(p.control.lockedOut());
    EXPECT_TRUE(p.control.click(ManualButton::Src2SBtn));
    EXPECT_EQ(p.run(), (std::vector<W>{{6, 45, "1"}}));
}

TEST(ManualHardwareControl, PushButtonsSendOneAndFollowTheirLamp)
{
    Panel p;
    EXPECT_TRUE(p.control.click(ManualButton::EG1HVBtn));
    EXPECT_EQ(p.run(), (std::vector<W>{{6, 18, "1"}})); // "E-Gun 1 HV ON"
    // The lamp picks the item, while the value stays 1: item 18 switches on while the lamp is
    // dark, item 17 switches off once it is lit.
    p.control.setLedOn(ManualLed::EG1HVLed, true);
    EXPECT_TRUE(p.control.click(ManualButton::EG1HVBtn));
    EXPECT_EQ(p.run(), (std::vector<W>{{6, 17, "1"}})); // "E-Gun 1 HV OFF Enable"
    // An unusable button sends nothing and does not lock the panel.
    EXPECT_FALSE(p.control.click(ManualButton::PumpDBtn));
    EXPECT_FALSE(p.control.lockedOut());
    EXPECT_TRUE(p.run().empty());
}

TEST(ManualHardwareControl, TheDualHeadShuttersSwitchCrystalsOneAndThree)
{
    Panel p;
    // Crystal 3 takes the panel's lock-out.
    EXPECT_TRUE(p.control.click(ManualButton::Xtal34SBtn));
    EXPECT_TRUE(p.control.lockedOut());
    EXPECT_FALSE(p.control.click(ManualButton::Src2SBtn));
    // Crystal 1 has a lock-out of its own: it goes now, and not again within 5 s.
    EXPECT_TRUE(p.control.click(ManualButton::Xtal12SBtn));
    // Both clicks were made at time 0 and are sent in click order. The item is 10 plus the crystal
    // number: 13 for crystal 3, then 11 for crystal 1.
    EXPECT_EQ(p.run(), (std::vector<W>{{6, 13, "1"}, {6, 11, "1"}}));
    // The panel's own lock-out has ended after this 1000 ms, so the refusal comes from crystal 1's
    // longer one. The 4000 ms that follow bring it to 5000 ms.
    EXPECT_FALSE(p.control.click(ManualButton::Xtal12SBtn));
    p.run(4000ms);
    EXPECT_TRUE(p.control.click(ManualButton::Xtal12SBtn));
    EXPECT_EQ(p.run(), (std::vector<W>{{6, 11, "1"}}));
}

TEST(ManualHardwareControl, AFlagIsDroppedWhileGroupSixIsNotConnectedAndAnUnknownNameSendsNothing)
{
    Panel p;
    p.clients.disconnectGroup(6);
    // The click counts as accepted although its flag is dropped. What matters is that the
    // sequencer does not stay active waiting for the group, as that would hold up later commands.
    EXPECT_TRUE(p.control.click(ManualButton::Src2SBtn));
    EXPECT_TRUE(p.run().empty());
    EXPECT_FALSE(p.seq.active());

    p.clients.connectGroup(6);
    // The group is connected again, so this refusal is due to the name alone, and it leaves a line
    // in the message log.
    EXPECT_FALSE(p.control.SendManualFlag("No Such Flag", 1));
    EXPECT_FALSE(p.seq.active());
    EXPECT_TRUE(p.run().empty());
    ASSERT_FALSE(p.state.Messages.lines().empty());
    EXPECT_EQ(p.state.Messages.lines().back(),
              "Manual flag not sent: the controller has no item VCX-20.Flag.No Such Flag");
}

} // namespace

TEST(ManualHardwareControl, TheCrystalPageSwitchesWriteTheirSensorFlagUnderTheirLockOuts)
{
    for (int crystal = 1; crystal <= 4; ++crystal) {
        // A new panel for each crystal, so that no lock-out carries over from the one before.
        Panel p;
        int released = 0;
        p.control.onCrystal1Released = [&] { ++released; };
        EXPECT_TRUE(p.control.crystalSwitch(crystal));
        // A second press at once sends nothing.
        EXPECT_FALSE(p.control.crystalSwitch(crystal));
        // Stops at 900 ms, before either lock-out can end. The 200 ms after it lead to 1100 ms,
        // where crystals 2 to 4 are free and crystal 1 is not.
        EXPECT_EQ(p.run(900ms), (std::vector<W>{{6, 10 + crystal, "1"}})) << crystal;
        // Crystals 2 to 4 are free after 1 s, crystal 1 only after 5 s.
        p.run(200ms);
        EXPECT_EQ(p.control.crystalSwitch(crystal), crystal != 1) << crystal;
        EXPECT_EQ(p.control.crystal1LockedOut(), crystal == 1);
        p.run(4000ms);
        // At 5100 ms crystal 1's release must have been reported exactly once, and for the other
        // crystals not at all.
        EXPECT_EQ(released, crystal == 1 ? 1 : 0);
        EXPECT_TRUE(p.control.crystalSwitch(crystal)) << crystal;
    }
    Panel p;
    // A crystal number above 4 is refused before anything reaches the sequencer.
    EXPECT_FALSE(p.control.crystalSwitch(5));
    EXPECT_FALSE(p.seq.active());
}
