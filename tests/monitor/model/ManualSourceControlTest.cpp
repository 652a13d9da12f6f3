/*
 * Drives the manual source panel without a window or a controller and checks what it writes, when,
 * and what it shows. A test puts the controls' values into the state's Panels maps, calls the
 * handler a click or release would call, and then runs virtual time in 25 ms ticks; the jobs
 * started by the handler write to a recording client, and the display fake keeps the panel's
 * reactions. Expected writes carry their time, so a step moved to another tick fails a test as
 * much as a wrong value does. Later tests cover lock-outs, a lost link, pattern counts and the
 * watch on a moving crucible.
 */
#include "MonitorFakes.h"

#include "common/SourceSensorFile.h"
#include "link/RecordingOpcClient.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/manual/ManualSourceControl.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The panel's controls as the window would keep them.
struct RecordingManualPanel : ManualPanelDisplay
{
    std::map<std::string, int> positions, maxima;
    std::map<std::string, bool> enabled, visible;
    std::map<std::string, std::string> texts;
    std::map<std::string, ManualPanelColor> colors;
    std::vector<std::string> warnings;

    // Gives 0 for a control that was not set, so an expected 0 does not prove that the panel wrote
    // it. The same holds for false and the empty text in the two readers below.
    int position(const std::string& c) const { return positions.count(c) ? positions.at(c) : 0; }
    void setPosition(const std::string& c, int p) override { positions[c] = p; }
    void setMaximum(const std::string& c, int m) override { maxima[c] = m; }
    bool isEnabled(const std::string& c) const { return enabled.count(c) && enabled.at(c); }
    void setEnabled(const std::string& c, bool e) override { enabled[c] = e; }
    std::string text(const std::string& c) const { return texts.count(c) ? texts.at(c) : ""; }
    void showText(const std::string& c, const std::string& t) override { texts[c] = t; }
    void setColor(const std::string& c, ManualPanelColor color) override { colors[c] = color; }
    void setVisible(const std::string& c, bool v) override { visible[c] = v; }
    void showWarning(const std::string& t) override { warnings.push_back(t); }
};

// One controller write and the virtual time (ms after the press) it was made at.
struct TimedWrite
{
    long long ms = 0;
    int group = 0;
    int item = 0;
    std::string value;
    // Compares the time as well, so the write lists below match only if each write falls on its
    // exact tick.
    bool operator==(const TimedWrite&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it to print a failed comparison
// readably.
void PrintTo(const TimedWrite& w, std::ostream* os)
{
    *os << "{" << w.ms << " ms: G" << w.group << "[" << w.item << "] = \"" << w.value << "\"}";
}

// The panel over a recording controller with every group connected and the link green; the
// layer's materials are on sources 2, 3 and 4, source 2's shutter on relay 5.
struct ManualRig : ClientsRig
{
    // The folder is where the source sensor files are looked up. Most tests leave it empty, and
    // only the pattern count test passes a real one.
    explicit ManualRig(fs::path ssfFolder = {}) : folder(std::move(ssfFolder))
    {
        // Sets up the conditions under which commands go out. A test that wants a refusal takes
        // away one of them, for example LinkLabelOn.
        controller.connectToServer();
        state.LinkLabelOn = true;
        state.LinkUp = true;
        state.ControllerConfigured = true;
        state.CrystalManualMode = true;
        // The materials page shows machine "Coater" and a monitor material on source 2.
        control.materialsPageMachineChosen("Coater");
        control.monitorMaterialSourceChanged(2);
        // The layer's sources are stored as texts. This first one is the source the shutter button
        // works on, so changing it to "4" points the button at a shutter that has no relay.
        state.LayerParameterSet.Group3[19] = "2";
        state.LayerParameterSet.Group4[6] = "3";
        state.LayerParameterSet.Group5[6] = "4";
        io.write(IoTable::Relays, 5, "SRC 2 Shutter", IoTextKind::Setup);
        // The Hardware Control panel's lock-out and the next-layer job, as the window has them.
        scheduler.addJob("ManualLockout", 1000ms, [this] { scheduler.setEnabled("ManualLockout", false); });
        // Does nothing when it runs; it exists so that a test can see whether Refresh has enabled
        // it.
        scheduler.addJob("NextLayer", 100ms, [] {});
        // Begins from the panel's state after manual mode was left. No writes may be pending from
        // this, because the command table below expects nothing but the pressed button's own
        // items.
        control.LeaveManualMode();
    }

    // Runs `ms` of virtual time in 25 ms ticks; the writes made meanwhile, timed from the start.
    std::vector<TimedWrite> runFor(std::chrono::milliseconds ms,
                                   const std::function<void(long long)>& onTick = {})
    {
        std::vector<TimedWrite> out;
        const auto start = clock.now();
        // Starts at the present count, so writes made before this call are not reported again.
        std::size_t seen = controller.writes().size();
        // Whole ticks only: 110 ms would run four of them and stop at 100 ms.
        for (auto t = 25ms; t <= ms; t += 25ms) {
            clock.advance(scheduler, 25ms);
            // Writes made within one tick get the same time, which is the end of that tick.
            for (; seen < controller.writes().size(); ++seen) {
                const auto& w = controller.writes()[seen];
                out.push_back({(clock.now() - start).count(), w.group, w.index, w.value});
            }
            // Called after the tick has run, so the callback sees the panel as the tick left it.
            if (onTick)
                onTick((clock.now() - start).count());
        }
        return out;
    }

    // The order of these members matters: the control comes last because it is built from the
    // tables, the display and the folder above it.
    IoAssignmentTables io;
    RecordingManualPanel display;
    fs::path folder;
    ManualSourceControl control{state,
                                scheduler,
                                clients,
                                io,
                                display,
                                ManualSourceInputs{folder}};
};

} // namespace

TEST(ManualSourceControl, CommandsAndSequencesWriteTheirItemsAtTheirTicks)
{
    // The expected list is complete, so one write too many fails the case just like a missing one.
    struct Case
    {
        const char* name;
        std::function<void(ManualRig&)> press;
        std::vector<TimedWrite> expected;
    };
    const std::vector<Case> cases = {
        {"power on", [](ManualRig& r) { r.control.XPB11Click(); }, {{25, 6, 1, "1"}}},
        {"power off",
         [](ManualRig& r) {
             // Set directly instead of by a first press, which would start the one-second lock-out
             // and add a write of its own.
             r.control.ManualPowerOn = true;
             r.control.XPB11Click();
         },
         {{25, 6, 1, "0"}}},
        {"power request 12.5 %",
         [](ManualRig& r) {
             // The up-down counts in tenths of a percent, so 125 is sent as "12.5". In the next
             // case 1000 becomes "100", without a decimal.
             r.state.Panels.positions["UD3"] = 125;
             r.control.UD3Click();
         },
         {{25, 6, 10, "12.5"}}},
        {"power request 100 %",
         [](ManualRig& r) {
             r.state.Panels.positions["UD3"] = 1000;
             r.control.UD3Click();
         },
         {{25, 6, 10, "100"}}},
        {"shutter of source 2 closed: open it",
         [](ManualRig& r) {
             // The reported state of the shutter decides the direction: "False" means closed, so
             // the press sends 1 to open it, and "True" makes it send 0.
             r.state.Items.ItemTexts[106] = "False";
             r.control.XPB15Click();
         },
         {{25, 6, 45, "1"}}},
        {"shutter of source 2 open: close it",
         [](ManualRig& r) {
             r.state.Items.ItemTexts[106] = "True";
             r.control.XPB15Click();
         },
         {{25, 6, 45, "0"}}},
        {"zero: initial thickness, then the flag",
         [](ManualRig& r) { r.control.XPB13Click(); },
         {{25, 6, 9, "0"}, {50, 6, 6, "1"}}},
        {"gas on", [](ManualRig& r) { r.control.XPB14Click(); }, {{25, 6, 5, "1"}}},
        {"gas off",
         [](ManualRig& r) {
             r.control.ManualGasOn = true;
             r.control.XPB14Click();
         },
         {{25, 6, 5, "0"}}},
        {"crucible X from the manual panel",
         [](ManualRig& r) {
             // A crucible move takes two writes: the position on the second tick (50 ms), then its
             // flag on the fourth (100 ms). The position has to be there before the flag is
             // raised.
             r.state.Panels.positions["UD1"] = 3;
             r.control.positionMouseUp("UD1");
         },
         {{50, 6, 7, "3"}, {100, 6, 67, "1"}}},
        {"crucible X from the run panel",
         [](ManualRig& r) {
             // The run panel's up-down ends in the same two items as the manual panel's.
             r.state.Panels.positions["SX_Cruc"] = 4;
             r.control.positionMouseUp("SX_Cruc");
         },
         {{50, 6, 7, "4"}, {100, 6, 67, "1"}}},
        {"crucible Y",
         [](ManualRig& r) {
             // For Y and Z the position goes to a group of its own, 4 or 5, while the flag stays
             // in group 6 and moves up by one: 67 for X, 68 for Y, 69 for Z.
             r.state.Panels.positions["SY_Cruc"] = 3;
             r.control.positionMouseUp("SY_Cruc");
         },
         {{50, 4, 1, "3"}, {100, 6, 68, "1"}}},
        {"crucible Z",
         [](ManualRig& r) {
             r.state.Panels.positions["SZ_Cruc"] = 2;
             r.control.positionMouseUp("SZ_Cruc");
         },
         {{50, 5, 1, "2"}, {100, 6, 69, "1"}}},
        {"sweep X",
         [](ManualRig& r) {
             // A sweep or the IAD pattern is sent as one write on the second tick, with no flag to
             // follow.
             r.state.Panels.positions["UD2"] = 4;
             r.control.positionMouseUp("UD2");
         },
         {{50, 6, 8, "4"}}},
        {"sweep Y",
         [](ManualRig& r) {
             r.state.Panels.positions["SY_Sweep"] = 2;
             r.control.positionMouseUp("SY_Sweep");
         },
         {{50, 4, 2, "2"}}},
        {"sweep Z",
         [](ManualRig& r) {
             r.state.Panels.positions["SZ_Sweep"] = 3;
             r.control.positionMouseUp("SZ_Sweep");
         },
         {{50, 5, 2, "3"}}},
        {"IAD pattern",
         [](ManualRig& r) {
             r.state.Panels.positions["IAD_Ptn"] = 2;
             r.control.positionMouseUp("IAD_Ptn");
         },
         {{50, 3, 15, "2"}}},
        {"leave manual: power, gas and request off",
         [](ManualRig& r) { r.control.JvEdit25ValueChanged("SiO2"); },
         {{25, 6, 1, "0"}, {50, 6, 5, "0"}, {75, 6, 10, "0"}}},
        {"back to AUTO leaves manual",
         [](ManualRig& r) { r.control.manualModeChanged(false); },
         {{25, 6, 1, "0"}, {50, 6, 5, "0"}, {75, 6, 10, "0"}}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so that lock-outs and on/off flags do not reach the next one.
        ManualRig rig;
        c.press(rig);
        // Runs far beyond the last expected write at 100 ms, so that a late or repeated write is
        // caught too.
        EXPECT_EQ(rig.runFor(1000ms), c.expected) << c.name;
        EXPECT_FALSE(rig.state.SequencerBusy) << c.name;
        // Each job has to switch itself off at the end of its sequence. One left enabled would go
        // on ticking and could write again.
        for (const char* job : {"ManualCommand", "ManualPosition", "LeaveManual"})
            EXPECT_FALSE(rig.scheduler.isEnabled(job)) << c.name << " " << job;
    }
}

TEST(ManualSourceControl, CrucibleSequenceLocksItsUpDownUntilTheSixthTick)
{
    ManualRig rig;
    rig.state.Panels.enabled["SY_Cruc"] = true;
    rig.state.Panels.positions["SY_Cruc"] = 3;
    rig.control.positionMouseUp("SY_Cruc");
    std::map<long long, bool> enabledAt, busyAt;
    // Samples the panel after each tick, keyed by milliseconds. The sixth tick is 6 x 25 = 150 ms,
    // which is later than the flag's write at 100 ms, so the up-down stays locked a little longer
    // than the writes last.
    rig.runFor(200ms, [&](long long ms) {
        enabledAt[ms] = rig.display.isEnabled("SY_Cruc");
        busyAt[ms] = rig.state.SequencerBusy;
    });
    EXPECT_FALSE(enabledAt[25]);
    EXPECT_TRUE(busyAt[25]);
    EXPECT_FALSE(enabledAt[125]);
    EXPECT_TRUE(enabledAt[150]);
    EXPECT_FALSE(busyAt[150]);
    EXPECT_EQ(rig.display.text("Cruc_Y"), "3");

    // While a sequence runs a change shows nothing; afterwards it shows the position.
    rig.control.positionMouseUp("SY_Cruc");
    // The release just above has started a second sequence, so the 4 must be ignored and the text
    // stays at 3.
    rig.control.positionChanging("SY_Cruc", 4);
    EXPECT_EQ(rig.display.text("Cruc_Y"), "3");
    // Outlasts the 150 ms of the sequence, after which the same change is shown.
    rig.runFor(200ms);
    rig.control.positionChanging("SY_Cruc", 4);
    EXPECT_EQ(rig.display.text("Cruc_Y"), "4");
}

TEST(ManualSourceControl, ReleasingAnUpDownOfAPairMovesItsPartner)
{
    ManualRig rig;
    // Here the manual panel's up-down leads and the run panel's follows; the crucible pair further
    // down is tested in the other direction.
    rig.state.Panels.positions["UD2"] = 3;
    rig.control.positionChanging("UD2", 3);
    rig.control.positionMouseUp("UD2");
    EXPECT_EQ(rig.display.position("SX_Sweep"), 3);
    EXPECT_EQ(rig.display.text("Sweep_X"), "3");
    // Finishes the sweep sequence, both to have the sweep stored and to free the panel for the
    // crucible. Index 1 belongs to source 2, the layer's first source in this rig.
    rig.runFor(200ms);
    // The sweep sent is kept for the layer's first source.
    EXPECT_EQ(rig.control.SourceSweepSel[1], 3);

    rig.state.Panels.positions["SX_Cruc"] = 2;
    rig.control.positionChanging("SX_Cruc", 2);
    rig.control.positionMouseUp("SX_Cruc");
    EXPECT_EQ(rig.display.position("UD1"), 2);
    EXPECT_EQ(rig.display.text("Crucible"), "2");
}

TEST(ManualSourceControl, PowerTwiceWithinOneSecondSendsOneCommand)
{
    ManualRig rig;
    rig.control.XPB11Click();
    rig.runFor(500ms);
    // This press comes at 500 ms, inside the lock-out. Had it counted, it would have switched the
    // power off again, so ManualPowerOn must still be true.
    rig.control.XPB11Click();
    EXPECT_TRUE(rig.runFor(400ms).empty());
    EXPECT_TRUE(rig.control.ManualPowerOn);
    // Brings the time since the first press to 500 + 400 + 200 = 1100 ms. The next press is
    // accepted and, with the power on, sends 0.
    rig.runFor(200ms);
    rig.control.XPB11Click();
    EXPECT_EQ(rig.runFor(100ms), (std::vector<TimedWrite>{{25, 6, 1, "0"}}));
}

TEST(ManualSourceControl, PowerWaitsForTheRequestedCrucibleWithPositionFeedback)
{
    for (const bool feedback : {true, false}) {
        ManualRig rig;
        rig.control.CruciblePosFeedback = feedback;
        // Pocket 2 is requested while pocket 1 is reported. With feedback the press is dropped and
        // has to be repeated later; without it the mismatch is ignored.
        rig.state.Panels.texts["Crucible"] = "2";
        rig.state.Panels.texts["CrucFB"] = "1";
        rig.control.XPB11Click();
        const auto writes = rig.runFor(200ms);
        if (feedback) {
            EXPECT_TRUE(writes.empty());
            EXPECT_FALSE(rig.control.ManualPowerOn);
            // A refused press must not leave the sequencer marked busy, or later commands would be
            // held up.
            EXPECT_FALSE(rig.state.SequencerBusy);
        } else {
            EXPECT_EQ(writes, (std::vector<TimedWrite>{{25, 6, 1, "1"}}));
            EXPECT_TRUE(rig.control.ManualPowerOn);
        }
    }
}

TEST(ManualSourceControl, ShutterWithoutARelayWarnsAndSendsNothing)
{
    ManualRig rig;
    // The rig assigns a relay to source 2 only, so the button has nothing to switch.
    rig.state.LayerParameterSet.Group3[19] = "4"; // no relay carries "SRC 4 Shutter"
    rig.control.XPB15Click();
    EXPECT_TRUE(rig.runFor(200ms).empty());
    // An ASSERT, since the next line reads the first warning and must not do so on an empty list.
    ASSERT_EQ(rig.display.warnings.size(), 1u);
    EXPECT_NE(rig.display.warnings[0].find("source 4"), std::string::npos);
    EXPECT_FALSE(rig.state.SequencerBusy);
}

TEST(ManualSourceControl, WithoutTheLinkThePanelChangesButSendsNothing)
{
    ManualRig rig;
    // LinkUp stays true, so the test shows that this flag alone is enough to hold the writes back.
    rig.state.LinkLabelOn = false;
    rig.control.XPB11Click();
    EXPECT_TRUE(rig.runFor(100ms).empty());
    rig.control.XPB14Click();
    EXPECT_TRUE(rig.runFor(100ms).empty());
    EXPECT_TRUE(rig.control.ManualPowerOn);
    EXPECT_TRUE(rig.control.ManualGasOn);
    EXPECT_EQ(rig.display.text("GasFlow"), "ON");

    // Zero stops at once; leave-manual waits for the link.
    rig.control.XPB13Click();
    // Two ticks are enough for zero to give up. It is not kept for later, so no stale zero goes
    // out once the link returns.
    rig.runFor(50ms);
    EXPECT_FALSE(rig.scheduler.isEnabled("ManualCommand"));
    rig.control.JvEdit25ValueChanged("SiO2");
    EXPECT_TRUE(rig.runFor(200ms).empty());
    // Unlike zero, the off commands must not be lost. The job stays enabled without marking the
    // sequencer busy, and sends its three writes (power, gas, power request) after the link is
    // back.
    EXPECT_TRUE(rig.scheduler.isEnabled("LeaveManual"));
    EXPECT_FALSE(rig.state.SequencerBusy); // the watchdog may bring the link back
    rig.state.LinkLabelOn = true;
    EXPECT_EQ(rig.runFor(200ms).size(), 3u);
}

TEST(ManualSourceControl, HeldPowerUpDownSpeedsUpAfterFiftySteps)
{
    ManualRig rig;
    // Fifty steps of one position each give 50, which is 5.0 %. The 51st step counts ten positions
    // and leads to 60.
    for (int i = 0; i < 50; ++i)
        rig.control.UD3Changing(+1);
    EXPECT_EQ(rig.display.position("UD3"), 50); // 0.1 % steps
    rig.control.UD3Changing(+1);
    EXPECT_EQ(rig.display.position("UD3"), 60); // then 1 %
    // Letting go starts the count again, so the next step is a single position: 60 - 1 = 59.
    rig.control.UD3MouseUp();
    rig.control.UD3Changing(-1);
    EXPECT_EQ(rig.display.position("UD3"), 59);

    // The end positions only move back into the range.
    for (const auto& [at, back] : std::vector<std::pair<int, int>>{{-1, 0}, {1001, 1000}}) {
        // One position beyond either end of 0 to 1000. The click only pulls it back to the end and
        // sends no power request, as the empty write list below confirms.
        rig.state.Panels.positions["UD3"] = at;
        rig.control.UD3Click();
        EXPECT_EQ(rig.display.position("UD3"), back);
    }
    EXPECT_TRUE(rig.runFor(100ms).empty());
}

TEST(ManualSourceControl, RefreshLeavesManualAndStartsTheManualLayer)
{
    ManualRig rig;
    // Refresh turns this setting into CruciblePosFeedback, which is false unless the setting is
    // read.
    rig.state.MachineConfigItems[7] = "True"; // source 2's position feedback
    rig.control.XPB12Click();
    EXPECT_EQ(rig.state.RunMode, "Manual");
    EXPECT_EQ(rig.state.NextLayerState, 0);
    EXPECT_TRUE(rig.scheduler.isEnabled("NextLayer"));
    EXPECT_TRUE(rig.control.CruciblePosFeedback);
    EXPECT_TRUE(rig.state.ManualPanelIsReset);
    EXPECT_TRUE(rig.display.visible["ManualM"]);
    // Refresh first leaves manual mode, so these are the three off commands at 25, 50 and 75 ms.
    EXPECT_EQ(rig.runFor(100ms).size(), 3u);

    // Refresh is ignored while the link has timed out.
    ManualRig timedOut;
    // With this state text Refresh does nothing: no run mode is set, no layer is started and not
    // even the off commands are sent.
    timedOut.state.RunStateText = "Time Out";
    timedOut.control.XPB12Click();
    EXPECT_TRUE(timedOut.state.RunMode.value().empty());
    EXPECT_FALSE(timedOut.scheduler.isEnabled("NextLayer"));
    EXPECT_TRUE(timedOut.runFor(200ms).empty());
}

TEST(ManualSourceControl, RefreshTakesThePatternCountsFromTheSourceSensorFile)
{
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("sv-manual-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path ssf = folder / "Coater.ssf";

    // Missing file: the X sweep up-downs and the IAD pattern get a maximum of 1.
    {
        ManualRig rig(folder);
        // Starts from 4 so that the 1 checked below proves a reset and not just an untouched
        // default.
        rig.control.IADPatternCount = 4;
        rig.control.XPB12Click();
        EXPECT_EQ(rig.display.maxima["UD2"], 1);
        EXPECT_EQ(rig.display.maxima["SX_Sweep"], 1);
        EXPECT_EQ(rig.display.maxima["IAD_Ptn"], 1);
        EXPECT_EQ(rig.control.IADPatternCount, 1);
    }
    // Two sweep outputs of source 2 and one IAD output: 4 and 2 patterns.
    {
        std::vector<TSourceSensorRecord> records(kSourceSensorRecordCount);
        // The texts are what gets counted. Two sweep outputs give 4 patterns and one IAD output
        // gives 2, so each further output doubles the count; sources without one stay at 1.
        records[3].OutputFunction = "SRC 2 Sweep#";
        records[4].OutputFunction = "SRC 2 Sweep#";
        records[5].OutputFunction = "IAD Power#";
        writeSourceSensorFile(ssf, records);
        ManualRig rig(folder);
        rig.control.XPB12Click();
        EXPECT_EQ(rig.control.SweepPatternCount, (std::array<int, 6>{1, 4, 1, 1, 1, 1}));
        EXPECT_EQ(rig.control.IADPatternCount, 2);
        EXPECT_EQ(rig.display.maxima["IAD_Ptn"], 2);

        // No machine selected on the materials page: the monitor's machine's file.
        ManualRig monitorMachine(folder);
        // An empty choice falls back to the monitor's own machine, so the same file is found and
        // the counts are the same as above.
        monitorMachine.control.materialsPageMachineChosen("");
        monitorMachine.state.MonitorMachine = "Coater";
        monitorMachine.control.XPB12Click();
        EXPECT_EQ(monitorMachine.control.SweepPatternCount, (std::array<int, 6>{1, 4, 1, 1, 1, 1}));
        // Another machine selected there: its file, which is missing.
        ManualRig otherMachine(folder);
        // A machine chosen on the page wins over the monitor's. There is no file for it, so the
        // count is 1 although Coater's file exists.
        otherMachine.control.materialsPageMachineChosen("Other");
        otherMachine.state.MonitorMachine = "Coater";
        otherMachine.control.XPB12Click();
        EXPECT_EQ(otherMachine.control.IADPatternCount, 1);
    }
    // A file that fails its check: one pattern everywhere.
    {
        // Overwrites the good file with zero bytes under the same name, so that a file is found
        // but cannot be used.
        std::ofstream(ssf, std::ios::binary | std::ios::trunc)
            << std::string(31 * kSourceSensorRecordSize, '\0');
        ManualRig rig(folder);
        // Counts from an earlier file must not survive a failed read, so both are raised before
        // Refresh.
        rig.control.SweepPatternCount[1] = 4;
        rig.control.IADPatternCount = 2;
        rig.control.XPB12Click();
        EXPECT_EQ(rig.control.SweepPatternCount, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
        EXPECT_EQ(rig.control.IADPatternCount, 1);
        EXPECT_EQ(rig.display.maxima["IAD_Ptn"], 1);
    }
    // The checks in this test do not end it when they fail, so the folder is removed after a
    // failed one too.
    fs::remove_all(folder);
}

TEST(ManualSourceControl, ManualModeWatchBlinksAMovingCrucibleAndCutsThePower)
{
    ManualRig rig;
    rig.control.manualModeChanged(true);
    rig.control.CruciblePosFeedback = true;
    rig.control.ManualPowerOn = true;
    rig.state.Panels.enabled["UD1"] = true;
    rig.state.Panels.enabled["UD3"] = true;
    // Pocket 3 is requested, and ">>" is what the reported crucible reads while it moves.
    rig.state.Panels.texts["Crucible"] = "3";
    rig.state.Panels.texts["CrucFB"] = ">>";
    std::vector<ManualPanelColor> blink;
    const auto writes = rig.runFor(300ms, [&](long long ms) {
        // The watch acts every 100 ms, so sampling at 100, 200 and 300 ms catches each colour of
        // the blink once.
        if (ms % 100 == 0)
            blink.push_back(rig.display.colors["CrucFB"]);
    });
    // The power request is set to 0 at the first pass of the watch and not sent again, although
    // the crucible goes on moving for two more passes.
    EXPECT_EQ(writes, (std::vector<TimedWrite>{{100, 6, 10, "0"}}));
    EXPECT_EQ(blink, (std::vector<ManualPanelColor>{ManualPanelColor::Red, ManualPanelColor::Black,
                                                    ManualPanelColor::Red}));
    EXPECT_FALSE(rig.control.ManualPowerOn);
    EXPECT_FALSE(rig.display.isEnabled("UD3"));
    EXPECT_EQ(rig.display.text("SrcPower"), "0.0");
    EXPECT_EQ(rig.display.colors["Mat_Manual"], ManualPanelColor::Green);

    // The reported pocket now equals the requested one, so the blinking gives way to green at the
    // next pass.
    rig.state.Panels.texts["CrucFB"] = "3";
    rig.runFor(100ms);
    EXPECT_EQ(rig.display.colors["CrucFB"], ManualPanelColor::Green);
}

// On each menu tick the session decides MANUAL and the panel from the controller's configuration:
// MANUAL with it offers Refresh and the hint; without it MANUAL ends and the panel is reset, once.
TEST(ManualSourceControl, TheMenuTickKeepsManualOnlyWithTheControllerConfigured)
{
    // The starting point for the cases, where Refresh is offered. Each case then changes only what
    // its name says.
    ManualPanelReadings ready;
    ready.material = "TiO2";
    ready.materialDeletable = true;
    struct Case
    {
        const char* name;
        std::function<void(ManualRig&, ManualPanelReadings&)> change;
        // No value means that the tick leaves Refresh as it is, which differs from false, where it
        // is disabled. For the hint likewise, an empty text clears it and no value leaves it
        // alone.
        std::optional<bool> refresh;
        std::optional<std::string> hint;
        bool left;
        bool panelReset; // the panel's idle state written by this tick
    };
    const Case cases[] = {
        {"material selected", [](ManualRig&, ManualPanelReadings&) {}, true,
         "Manual mode: press Refresh to prepare a manual layer of TiO2.", false, false},
        {"material not selected in the list",
         [](ManualRig&, ManualPanelReadings& r) { r.materialDeletable = false; }, false,
         "Manual mode: select the material in the Materials & Files list, then press Refresh.", false, false},
        {"a layer is being prepared", [](ManualRig&, ManualPanelReadings& r) { r.stepRunning = true; }, false,
         "Manual mode: Refresh is available once the current step has ended.", false, false},
        {"manual layer ready", [](ManualRig&, ManualPanelReadings& r) { r.manualLayerReady = true; }, true,
         "", false, false},
        {"AUTO, panel not reset yet",
         [](ManualRig& rig, ManualPanelReadings&) { rig.state.CrystalManualMode = false; }, std::nullopt, "",
         false, true},
        {"AUTO, panel reset already",
         [](ManualRig& rig, ManualPanelReadings&) {
             // With the flag already set, the tick must not write the idle state again; otherwise
             // it would do so on each menu tick in AUTO.
             rig.state.CrystalManualMode = false;
             rig.state.ManualPanelIsReset = true;
         },
         std::nullopt, "", false, false},
        {"configuration gone in MANUAL",
         [](ManualRig& rig, ManualPanelReadings&) { rig.state.ControllerConfigured = false; }, std::nullopt,
         "", true, true},
        {"configuration gone in AUTO",
         [](ManualRig& rig, ManualPanelReadings&) {
             rig.state.ControllerConfigured = false;
             rig.state.CrystalManualMode = false;
         },
         std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualRig rig;
        ManualPanelReadings readings = ready;
        c.change(rig, readings);
        // Read before the tick, as the tick may change it and the last check needs the earlier
        // value.
        const bool wasReset = rig.state.ManualPanelIsReset;
        // Setting up the rig may already have written this control. Once it is erased, finding it
        // again proves that this very tick reset the panel.
        rig.display.visible.erase("ManualM");
        const ManualPanelShown shown = rig.control.followConfiguration(readings);
        EXPECT_EQ(shown.refreshEnabled, c.refresh);
        EXPECT_EQ(shown.hint, c.hint);
        EXPECT_EQ(shown.manualLeft, c.left);
        EXPECT_EQ(rig.display.visible.count("ManualM") == 1, c.panelReset);
        if (c.left)
            EXPECT_FALSE(rig.state.CrystalManualMode);
        // MANUAL with the controller configured is no reset panel; a reset one stays so.
        EXPECT_EQ(rig.state.ManualPanelIsReset, c.panelReset || (wasReset && !shown.controlsVisible));
    }
}
