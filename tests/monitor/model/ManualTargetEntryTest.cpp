// The process page's manual entries over the run buttons, the command sequencer and a recording
// controller, in virtual time.
#include "monitor/model/manual/ManualTargetEntry.h"

#include "monitor/model/JobNames.h"
#include "MonitorFakes.h"

#include "common/DataFolders.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/run/RunControl.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
using W = RecordingOpcClient::Write;

// Logs that sample nothing and show nothing.
struct NoSamples : LogSampleSource, LogDisplay
{
    LogInputs logInputs() const override { return {}; }
    std::vector<std::string> remoteItemValues() const override { return {}; }
    void showDataLogCount(std::size_t) override {}
    void showEventLogCount(std::size_t) override {}
    void refreshChartDateTitle() override {}
    void appendRemoteChartPoint(const RemoteChartPoint&) override {}
    void showChartDataSize(const std::string&) override {}
};

// The run buttons' view of the window; the run reads the entry's caption from the state.
struct EntryRunDisplay : RunControlDisplay
{
    // Run by showStarting, so whatever is set here executes inside the run's own start handling.
    // It may stay empty, in which case starting has no side effect.
    std::function<void()> onStarting;
    void showInformation(const std::string&) override {}
    void showStarting() override
    {
        if (onStarting)
            onStarting();
    }
    void showFreshRun() override {}
    void showResume(int) override {}
    void showManualTargetItems() override {}
    void clearDataChart() override {}
    void lockRunPages(bool) override {}
    void showStopped(int, bool) override {}
    void disableRunButtons() override {}
    void showIdle() override {}
    void resetOpticalTest() override {}
    void noteResetProblem(const std::string&) override {}
    void showOperatorNote(const std::string&) override {}
};

// Wires a real entry, sequencer, logging and run control to the fake controller and clock. A test
// drives it by clicking the entry or calling run, then calling settle to let the queued commands
// play out in virtual time.
struct EntryRig : MonitorRig
{
    EntryRig() : folders(deriveDataFolders(tmp.path()))
    {
        std::filesystem::create_directories(folders.LogDataFolder);
        std::filesystem::create_directories(folders.LogEventFolder);
        state.Status.DMStateText = "Standby";
        state.RunStateText = "Standby";
        state.RunNumber = "R1";
        state.RunSheetName = "RS";
        controller.connectToServer();
        logging.openAtCreation();
        // The job name is registered with an empty body, so a next layer falling due changes
        // nothing in these tests.
        scheduler.addJob(job::kNextLayer, 100ms, [] {});
        // The controller holds the computer's configuration and its heartbeat rises, so the link
        // watchdog connects the process groups.
        state.SerialLinkUp = true;
        state.ControllerConfigured = true;
        scheduler.addJob(
            "heartbeat", 300ms, [this] { controller.deliverDataChange(0, 5, std::to_string(++heartbeat)); },
            true);
        // Two seconds at one beat per 300 ms give the watchdog several rising values before a test
        // begins.
        clock.advance(scheduler, 2s);
        // Ties START to the entry as the window would: run.start() reaches showStarting, which
        // calls startPressed, and that drops an unconfirmed target.
        runDisplay.onStarting = [this] { entry.startPressed(); };
    }

    // Returns only what is written while the sequencer steps run. The record is cleared first, so
    // anything written before this call, including directly within start() or stop(), is not in
    // the result. The loop has no time limit and ends only when the sequencer goes inactive.
    std::vector<W> settle()
    {
        controller.clearWrites();
        while (sequencer.active())
            clock.advance(scheduler, 25ms);
        return controller.writes();
    }

    // A run started and stopped in its first layer, so that START offers RESUME.
    void startAndStop()
    {
        run.start();
        settle();
        run.stop();
        settle();
    }

    // Must stay above folders: members are initialised in declaration order, and the folder paths
    // are derived from this path.
    TempFolder tmp{"manualentry"};
    DataFolders folders;
    NoSamples samples;
    DataLogging logging{state, scheduler, clock, folders, samples, samples};
    // The callback refers to run, which is declared further down. That works because it is invoked
    // on a later click, not during construction.
    ManualTargetEntry entry{state, [this] { run.stop(); }};
    RecordingSequencerDisplay sequencerDisplay;
    CommandSequencer sequencer{state, scheduler, jobs.clients(), sequencerDisplay};
    EntryRunDisplay runDisplay;
    // Incremented before use, so the first value delivered is 101.
    long long heartbeat = 100;
    RunControl run{state, scheduler, clock, sequencer, logging, controller, {}, runDisplay, [] { return 3; }};
};

} // namespace

// Input is limited to 0 to 1000 and rounded to three decimals, for the value as well as the
// caption. So 1234 becomes 1000, 2.34567 becomes 2.346, and 0.0004 rounds to zero and therefore
// shows a single blank, not "0.000".
TEST(ManualTargetEntry, TheCaptionIsTheTargetAndZeroClearsIt)
{
    struct Case
    {
        double typed;
        const char* caption;
        double value;
    };
    for (const Case& c :
         {Case{12.5, "12.500", 12.5}, Case{0.0004, " ", 0.0}, Case{0.0, " ", 0.0},
          Case{1234.0, "1000.000", 1000.0}, Case{-3.0, " ", 0.0}, Case{2.34567, "2.346", 2.346}}) {
        MonitorState state;
        ManualTargetEntry entry(state, {});
        entry.Enable_MEClick();
        // A nonzero target goes in first, so the blank expected for the zero cases has to come
        // from clearing it and not from the initial state.
        entry.SetTTChange(7.0);
        entry.SetTTChange(c.typed);
        EXPECT_EQ(entry.NewTT(), c.caption) << c.typed;
        EXPECT_DOUBLE_EQ(entry.SetTT(), c.value) << c.typed;
    }
}

TEST(ManualTargetEntry, ConfirmKeepsTheTargetAndAStartLayerChangeDiscardsIt)
{
    MonitorState state;
    ManualTargetEntry entry(state, {});
    EXPECT_FALSE(entry.SetTTEnabled());
    entry.Enable_MEClick();
    EXPECT_TRUE(entry.SetTTEnabled());
    EXPECT_FALSE(entry.confirmAvailable()); // nothing typed yet
    entry.SetTTChange(3.25);
    EXPECT_TRUE(entry.confirmAvailable());
    // Availability and the button's enabled state are separate: the caller copies one to the
    // other, and ConfirmClick switches the button off again.
    entry.setConfirmEnabled(true);
    entry.ConfirmClick();
    EXPECT_FALSE(entry.SetTTEnabled());
    EXPECT_FALSE(entry.ConfirmEnabled());
    EXPECT_EQ(entry.NewTT(), "3.250");
    // A confirmed target survives START's check.
    entry.startPressed();
    EXPECT_EQ(entry.NewTT(), "3.250");

    entry.Enable_MEClick();
    entry.StartLayerChange();
    EXPECT_EQ(entry.NewTT(), " ");
    EXPECT_FALSE(entry.SetTTEnabled());
}

TEST(ManualTargetEntry, TheTogglesFlipAndTheNextLayerRearmsThem)
{
    MonitorState state;
    ManualTargetEntry entry(state, {});
    EXPECT_TRUE(entry.crystalChangeArmed());
    entry.PrS_CXtalClick();
    EXPECT_EQ(entry.crystalCaption(), ManualTargetEntry::kKeepXtal);
    EXPECT_FALSE(entry.crystalChangeArmed());
    entry.PrS_CXtalClick();
    EXPECT_EQ(entry.crystalCaption(), ManualTargetEntry::kChangeXtal);

    entry.PrS_COMCClick();
    EXPECT_EQ(entry.chipCaption(), ManualTargetEntry::kKeepChip);
    EXPECT_FALSE(entry.chipChangeArmed());
    // Rearming restores the change caption without a click, whereas the crystal toggle above got
    // there by a second click.
    entry.rearmChipChange();
    EXPECT_EQ(entry.chipCaption(), ManualTargetEntry::kChangeChip);
}

TEST(ManualTargetEntry, AConfirmedTargetWithResumeSendsTheTargetItemsBeforeTheStartFlag)
{
    EntryRig r;
    r.startAndStop();
    r.entry.Enable_MEClick();
    r.entry.SetTTChange(1.5);
    r.entry.setConfirmEnabled(r.entry.confirmAvailable());
    r.entry.ConfirmClick();
    // Differs from the "Crystal" expected for item 10 below, so a match proves the stored layer
    // text was not simply sent on.
    r.state.LayerParameterSet.Group3[10] = "Auto";

    r.run.start();
    const std::vector<W> writes = r.settle();
    // Vector equality checks order and count too: the target 1.500 in item 5 must precede the
    // start flag in item 59, and no extra write may appear.
    const std::vector<W> expected = {{0, 26, "0"},    {0, 27, "0"},    {3, 4, "0.000"},    {3, 5, "1.500"},
                                     {3, 6, "0.000"}, {3, 7, "0.000"}, {3, 10, "Crystal"}, {3, 59, "1"}};
    EXPECT_EQ(writes, expected);
}

TEST(ManualTargetEntry, StartDropsATargetTypedButNotConfirmed)
{
    EntryRig r;
    r.startAndStop();
    r.entry.Enable_MEClick();
    r.entry.SetTTChange(1.5);
    r.entry.setConfirmEnabled(r.entry.confirmAvailable());
    // A marker unlike both 1.5 and zero, so the later check notices if the dropped entry
    // overwrites or clears the layer's own target.
    r.state.Status.LayerXtalTarget = 0.8;

    r.run.start();
    // Checked before settle, because the entry is dropped within start() itself and not by a later
    // sequencer step.
    EXPECT_EQ(r.entry.NewTT(), " ");
    EXPECT_FALSE(r.entry.SetTTEnabled());
    const std::vector<W> writes = r.settle();
    EXPECT_DOUBLE_EQ(r.state.Status.LayerXtalTarget, 0.8);
    EXPECT_TRUE(
        std::none_of(writes.begin(), writes.end(), [](const W& w) { return w.group == 3 && w.index == 5; }));
    EXPECT_EQ(writes.back(), (W{3, 59, "1"}));
}

// The argument tells whether STOP is enabled. With false, the click raises the request and calls
// the stop callback, so the reset travels through run.stop().
TEST(ManualTargetEntry, ResetAlarmGoesThroughTheStopBlockOnlyWhileStopIsDisabled)
{
    EntryRig r;
    r.run.start();
    r.settle();
    // STOP enabled: nothing at all.
    EXPECT_FALSE(r.entry.Res_AlarmClick(true));
    EXPECT_FALSE(r.state.ResetAlarmRequest);
    EXPECT_FALSE(r.state.ProcessStopped);
    EXPECT_TRUE(r.settle().empty());

    EXPECT_TRUE(r.entry.Res_AlarmClick(false));
    EXPECT_TRUE(r.state.ProcessStopped);
    const std::vector<W> writes = r.settle();
    // The same stop path writes item 15 of group 6 here, in place of the cleared start flag that a
    // plain STOP sends.
    EXPECT_EQ(writes, (std::vector<W>{{6, 15, "1"}, {0, 26, "1"}}));
    // The request must be used up by the sequence; the plain STOP below relies on it being false
    // to write 3, 59 again.
    EXPECT_FALSE(r.state.ResetAlarmRequest);
    // A plain STOP afterwards ends the deposition again instead.
    r.run.stop();
    EXPECT_EQ(r.settle(), (std::vector<W>{{3, 59, "0"}, {0, 26, "1"}}));
}
