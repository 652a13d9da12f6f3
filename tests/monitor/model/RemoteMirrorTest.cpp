/*
 * Drives the mirror in virtual time against a recording companion client, in both directions. The
 * run state goes out as writes to group 0, and the remote command flags come in through group 1.
 * Nothing is polled or written until a test advances the clock, which lets the scheduler's jobs
 * run. The tests start the outgoing job themselves, while the flags are handled without such a
 * start. The commands only append their names to a list, so the order and number of runs can be
 * read from it.
 */
#include "monitor/model/link/RemoteMirror.h"

#include "monitor/model/JobNames.h"
#include "MonitorFakes.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace std::chrono_literals;

namespace {

// The driving monitor's mirror over a recording companion client, with commands that count.
struct MirrorRig : MonitorRig
{
    // The mirror fetches these through a callback, so a test can change them between ticks.
    RunMirrorInputs inputs;
    // Same order as the flag items: 0 is START, 1 is RESET and 2 is STOP.
    std::array<bool, 3> allowed{true, true, true};
    std::vector<std::string> ran;
    // Declared after the members its callbacks use, so they exist before the mirror and outlive
    // it.
    RemoteMirror mirror{state, scheduler, clock, companion, [this] { return inputs; },
                        RunControlCommands{[this] { return allowed[0]; }, [this] { return allowed[1]; },
                                           [this] { return allowed[2]; }, [this] { ran.push_back("START"); },
                                           [this] { ran.push_back("RESET"); },
                                           [this] { ran.push_back("STOP"); }}};
    // Arrives as a change reported by the server, so it adds no client write by the rig itself.
    void setFlag(int index, const std::string& value) { companion.deliverDataChange(1, index, value); }
};

TEST(RemoteMirror, WritesTheRunStateInItsOrderEveryTickWhileConnected)
{
    MirrorRig rig;
    rig.state.Items.store(0, "FW 2.1", 192, {});
    rig.state.Items.store(56, "True", 192, {});
    setRunFlags(rig.state, [](RunFlags& f) { f.ProcessRunning = true; });
    rig.inputs.currentLayer = 3;
    rig.inputs.omSignalPlotted = 42.5;
    rig.inputs.state = "Deposit";
    rig.inputs.processTime = "00:10:00";
    rig.inputs.startCaption = "RESUME";
    rig.inputs.stopEnabled = true;
    rig.inputs.gas2 = "3.0";

    rig.scheduler.start(job::kCompanionMirror);
    rig.clock.advance(rig.scheduler, 800ms); // not connected: nothing
    EXPECT_TRUE(rig.companion.writes().empty());
    rig.companion.connectToServer();
    rig.clock.advance(rig.scheduler, 800ms);
    const auto& w = rig.companion.writes();
    // One full pass of 128 items; a second pass within the 800 ms would give 256.
    ASSERT_EQ(w.size(), 128u);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(w[std::size_t(i)].index, i);
    EXPECT_EQ(w[0].value, "FW 2.1");
    // At most 1.6 s of virtual time has passed, and the stamp shows whole seconds.
    EXPECT_EQ(w[6].value, "01.01.2026 00:00:01"); // the clock's date and time
    EXPECT_EQ(w[13].value, "3");
    EXPECT_EQ(w[23].value, "42.5");
    EXPECT_EQ(w[28].value, "False");
    EXPECT_EQ(w[30].value, "True");
    EXPECT_EQ(w[56].value, "True");
    EXPECT_EQ(w[117].value, "00:10:00");
    EXPECT_EQ(w[121].value, "Deposit");
    EXPECT_EQ(w[124].value, "RESUME");
    EXPECT_EQ(w[127].value, "3.0");

    // The layer reads 0 once the process has ended, and outside a run.
    rig.companion.clearWrites();
    // The layer input is still 3, so the 0 comes from the state text alone.
    rig.inputs.state = "Process End";
    rig.clock.advance(rig.scheduler, 800ms);
    EXPECT_EQ(rig.companion.value(0, 13), "0");
}

TEST(RemoteMirror, PublishesTheRunsLayerSignalAndPanelsAsTheRunShowedThem)
{
    MirrorRig rig;
    std::map<std::string, std::string>& panels = rig.state.RunPanelTexts;
    panels = {{"JvGHP1", "00:12:05"}, {"JvGHP4", "00:01:10"}, {"JvGHP5", "00:03:20"}, {"JvGHP7", "TiO2"},
              {"Pressure", "2.0E-5"}, {"Gas1F", "12.5"},      {"Gas2F", "0.0"}};
    rig.state.RunStateText = "Deposit";
    RunButtons buttons{"RESUME", true, false, true};
    setRunFlags(rig.state, [](RunFlags& f) {
        f.ProcessRunning = true;
        f.RunMode = "Auto";
    });
    rig.state.Layer.CurrentLayer = 4;
    // Stands in for the missing source panel and comes out as item 119; the current layer 4 does
    // the same for item 118.
    rig.state.LayerParameterSet.Group3[19] = "2";
    rig.state.OMSignalPlotted = 63.25;
    rig.companion.connectToServer();
    rig.scheduler.start(job::kCompanionMirror);

    const auto tick = [&] {
        // Collected before the clock moves, because the mirror reads the inputs during its tick. A
        // change to the state, panels or buttons reaches it only through this call.
        rig.inputs = collectRunMirrorInputs(rig.state, buttons);
        rig.companion.clearWrites();
        rig.clock.advance(rig.scheduler, 800ms);
        std::vector<std::string> items;
        // Results are addressed by position in this list, not by item number: position 0 is item
        // 13, 5 is item 117, 6 is 118, 7 is 119 and 15 is 127.
        for (int i : {13, 23, 28, 29, 30, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127})
            items.push_back(rig.companion.value(0, i));
        return items;
    };
    // Without layer number and source panels the run's layer and the layer's source stand in.
    using Items = std::vector<std::string>;
    EXPECT_EQ(tick(), (Items{"4", "63.25", "True", "False", "True", "00:12:05", "4", "2", "TiO2", "Deposit",
                             "00:01:10", "00:03:20", "RESUME", "2.0E-5", "12.5", "0.0"}));
    // Panels the run showed are mirrored as it showed them.
    panels["JvGHP2"] = "5";
    panels["JvGHP6"] = "3";
    Items items = tick();
    EXPECT_EQ(items[6], "5");
    EXPECT_EQ(items[7], "3");
    // A manual layer shows no layer number; after RESET the layer panels are blank and the layer 0.
    panels.erase("JvGHP2");
    // With the panels gone, the next results depend on the run mode and the running flag again.
    panels.erase("JvGHP6");
    setRunFlags(rig.state, [](RunFlags& f) { f.RunMode = "Manual"; });
    // Blank means a single space here, not an empty string.
    EXPECT_EQ(tick()[6], " ");
    setRunFlags(rig.state, [](RunFlags& f) { f.ProcessRunning = false; });
    items = tick();
    // The current layer is still 4 and the state text still "Deposit"; the cleared running flag
    // alone brings the 0.
    EXPECT_EQ(items[0], "0");
    EXPECT_EQ(items[6], " ");
    EXPECT_EQ(items[7], " ");
    // Read-outs the run has not shown read blank.
    panels.clear();
    items = tick();
    EXPECT_EQ(items[5], " ");
    EXPECT_EQ(items[15], " ");
}

TEST(RemoteMirror, ARemoteFlagRunsItsCommandOnceAfterWritingZeroBack)
{
    MirrorRig rig;
    rig.companion.connectToServer();
    rig.setFlag(0, "1");
    // Both flags are up before the same tick, which handles them in index order, START before
    // STOP.
    rig.setFlag(2, "1");
    EXPECT_EQ(rig.mirror.flagRow(0).value, "1");
    EXPECT_EQ(rig.mirror.flagRow(0).quality, "Good limit ok");
    rig.clock.advance(rig.scheduler, 300ms);
    EXPECT_EQ(rig.ran, (std::vector<std::string>{"START", "STOP"}));
    EXPECT_EQ(rig.companion.value(1, 0), "0");
    EXPECT_EQ(rig.companion.value(1, 2), "0");
    EXPECT_EQ(rig.mirror.flagRow(0).value, "0");
    // Three more ticks: a flag that has been written back to 0 does not run its command again.
    rig.clock.advance(rig.scheduler, 900ms);
    EXPECT_EQ(rig.ran.size(), 2u);

    // A flag whose button is disabled is cleared and logged, and does nothing.
    rig.allowed[0] = false;
    rig.setFlag(0, "1");
    rig.clock.advance(rig.scheduler, 300ms);
    EXPECT_EQ(rig.ran.size(), 2u);
    // The refused request is used up too, so it does not stay raised until the button is enabled
    // again.
    EXPECT_EQ(rig.companion.value(1, 0), "0");
    ASSERT_FALSE(rig.state.CompanionMsgLog.empty());
    EXPECT_NE(rig.state.CompanionMsgLog.back().find("Remote START refused"), std::string::npos);
}

TEST(RemoteMirror, WithTheFlagGroupDisconnectedTheFlagWaitsAndRunsOnceItIsBack)
{
    MirrorRig rig;
    rig.companion.connectToServer();
    rig.setFlag(1, "1");
    // The flag is already known to the mirror, but its 0 can no longer be written. Running the
    // command now would leave the flag at 1 and repeat it on the following ticks, so the command
    // is held back.
    rig.companion.group(1).disconnectFromServer();
    rig.clock.advance(rig.scheduler, 1500ms); // five ticks
    EXPECT_TRUE(rig.ran.empty());
    EXPECT_EQ(rig.mirror.flagRow(1).value, "1");
    EXPECT_EQ(rig.companion.value(1, 1), "1");
    const auto& log = rig.state.CompanionMsgLog;
    // Five ticks of waiting leave one log line, not five.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("Remote RESET waits") != std::string::npos; }),
              1);
    rig.companion.group(1).connectToServer();
    // One tick is enough, and the flag is not delivered again: the mirror still holds the 1 from
    // before the disconnect.
    rig.clock.advance(rig.scheduler, 300ms);
    EXPECT_EQ(rig.ran, (std::vector<std::string>{"RESET"}));
    EXPECT_EQ(rig.companion.value(1, 1), "0");
}

} // namespace
