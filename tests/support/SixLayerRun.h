#pragma once

// The six-layer run from the operator's first step to a few seconds after "Process End", on the
// deterministic harness, with the faults a test injects, and what it left: both logs, the
// controller's writes, the trace and the layer results.
#include "support/DeterministicRun.h"
#include "support/ExactStop.h"
#include "support/EventLogRewrites.h"
#include "support/SimulatorTrace.h"
#include "support/SixLayerFixture.h"
#include "support/TempFolder.h"

#include "common/NumberFormat.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/run/RunRecovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

inline std::string fileText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The commands the monitor gave the controller, named by the first write of each: START, RESUME,
// STOP, the upload of a layer, a layer's end, the end of the process.
inline std::vector<std::string> commandsOf(const std::vector<DeterministicRun::Write>& writes)
{
    using namespace ControllerGroup;
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const auto& w = writes[i];
        const auto is = [&](int group, int index, const char* value) {
            return w.group == group && w.index == index && w.value == value;
        };
        if (w.group == kLayer && w.index == LayerItem::kUploadMaterialData)
            commands.push_back("upload");
        else if (is(kManual, ManualItem::kProcessStart, "1"))
            commands.push_back("START");
        else if (is(kStatus, StatusItem::kMonitorProcessStopped, "1"))
            commands.push_back("STOP");
        else if (is(kStatus, StatusItem::kMonitorProcessStopped, "0") && i > 0 &&
                 !(writes[i - 1].group == kStatus && writes[i - 1].index == StatusItem::kProcessRunning))
            commands.push_back("RESUME");
        else if (is(kLayer, LayerItem::kLayerEnd, "1"))
            commands.push_back("layer end");
        else if (is(kManual, ManualItem::kProcessEnd, "1"))
            commands.push_back("Process End");
    }
    return commands;
}

class SixLayerRunFixture : public SixLayerFixture
{
protected:
    // What watches a run besides the operator, such as a window over its session: made once the
    // harness is, called before each of the run's events, gone before the harness.
    class RunWatcher
    {
    public:
        virtual ~RunWatcher() = default;
        virtual void beforeEvent() {}
        // The ways on are offered and the operator is about to take `way`: true if the watcher took
        // it itself, as a user would.
        virtual bool takeWayOn(WayOn) { return false; }
    };
    // Makes the watcher of each run; empty: none.
    std::function<std::unique_ptr<RunWatcher>(DeterministicRun&)> watchRun;

    // What a run left: both logs, the event log's rewrites as the run went, the trace, and what
    // the faults did.
    struct SixLayerRun
    {
        bool ended = false;
        std::vector<TDataLogRecord> records;
        std::vector<TEventLogRecord> events;
        std::vector<EventRewrite> rewrites;
        std::vector<std::string> commands;
        std::vector<DeterministicRun::Write> writes;
        int resumes = 0;
        std::string dataBytes, eventBytes, traceBytes;
        Trace trace;
        OpticalScenario scenario;
        MonitorProcessModel process;
        MonitorState::Calibration calibration;
        double omCalibMin = 0.0, omCalibMax = 0.0;
        bool dropped = false, restarted = false;
        bool killed = false, wayTaken = false, controllerDown = false;
        // The monitor's reading and the controller's own thickness at the kill; when (clock ms) the
        // controller's server was back and when the operator took a way on.
        double killedAtKA = 0.0, controllerAtKillKA = 0.0;
        double killedAtMs = -1.0, returnedAtMs = -1.0, wayTakenAtMs = -1.0;
        // The thickness the way on took the layer as having reached.
        double wayReachedKA = 0.0;
        // The moments RESUME was offered from the way taken while the controller still reported
        // its older state or the monitor initialised the layer.
        int resumeOfferedAfterWay = 0;
        double longestWithoutCommandMs = 0.0;
        std::vector<std::string> offered;
        std::string finding;
        RunPhase phaseOffered = RunPhase::Idle;
        std::size_t dataLogs = 0, eventLogs = 0;
        int timeOuts = 0;
        std::size_t logLinesBeforeDrop = 0, logLinesAtEnd = 0;
        // The run's phase changes the transition table refused or did not know.
        std::vector<std::string> phaseFaults;
        // The run's notes to the operator, oldest first.
        std::vector<std::string> notes;

        double wallMs = 0.0;    // from the harness's creation to the logs read back
        double runWallMs = 0.0; // from START to a few seconds after "Process End"
    };

    // The faults of a run: none; the link dropped for 6 s in layer 2's Deposit and the controller's
    // server restarted (saving its state first) in layer 4's; the controller killed in layer 3's
    // Deposit and started again from its state file as its last write left it, and the operator
    // taking the way on that resumes the layer.
    enum class Faults
    {
        None,
        DropAndRestart,
        KillInLayer3,
        KillAsLayer3Ends,     // the controller enters layer 3's "End of Layer"
        KillAsLayer4IsReady,  // the monitor prepares layer 4, before its upload
        KillInLayer4Upload,   // the first write of layer 4's upload
        DropAsLayer4IsReady,  // the link dropped for 1 s of the clock while the monitor prepares layer 4
        // The controller killed `killAfter` into `killLayer`'s Deposit (or, with `killAsNextLayerIsReady`,
        // while the monitor prepares the layer after it), its state file as it was `olderStateAfter`
        // into that Deposit: it comes back depositing the layer from an older thickness.
        KillFromOlderDeposit,
        // The link dropped (or the server restarted, by `dropFault`) for `dropSeconds` (the
        // simulator's seconds) once `dropWhen` holds.
        DropWhen,
    };
    std::function<bool(DeterministicRun&)> dropWhen;
    double dropSeconds = 6.0;
    std::string dropFault = "drop-link";
    // The layer of KillFromOlderDeposit, and the way on the operator takes (none: the next layer
    // where it is offered, else the layer resumed).
    int killLayer = 3;
    std::chrono::milliseconds olderStateAfter{5000}, killAfter{20000};
    bool killAsNextLayerIsReady = false;
    std::optional<WayOn> wayToTake;
    // How long the operator reads the question before taking a way on, in clock time.
    std::chrono::milliseconds wayOnPause{0};

    // The six-layer run from the operator's first step to a few seconds after "Process End", with
    // the faults.
    SixLayerRun runSixLayers(const std::filesystem::path& folder, Faults faults, DeterministicRun::Options options = {},
                             const ScenarioTruth& truth = {})
    {
        SixLayerRun out;
        const auto wallStart = std::chrono::steady_clock::now();
        std::filesystem::create_directories(folder);
        // Each run its own logs.
        for (const std::string& logs : {m_folders.LogDataFolder, m_folders.LogEventFolder})
            std::filesystem::remove_all(logs);
        DeterministicRun run(m_folders, folder, options);
        MonitorState& state = run.state;
        const std::unique_ptr<RunWatcher> watcher = watchRun ? watchRun(run) : nullptr;
        if (const std::string failed = prepareSixLayers(run, truth); !failed.empty()) {
            ADD_FAILURE() << failed;
            return out;
        }
        const auto runStart = std::chrono::steady_clock::now();
        const CommandVerdict started = run.start("E1");
        EXPECT_TRUE(started.allowed) << started.refusal;
        EXPECT_TRUE(state.ProcessRunning);

        const DataLogReader dataLog(run.session.logging().dataLogPath());
        const EventLogReader eventLog(run.session.logging().eventLogPath());
        EventRewriteWatch watchLogs(run.session.logging());
        const bool atLayerEnd = faults == Faults::KillAsLayer3Ends || faults == Faults::KillAsLayer4IsReady ||
                                faults == Faults::KillInLayer4Upload || faults == Faults::DropAsLayer4IsReady;
        const auto ranToItsEnd = [&](int layer) {
            const std::string ended = "layer " + std::to_string(layer) + " ";
            return std::ranges::any_of(run.trace.lines(), [&](const std::string& line) { return line.starts_with(ended); });
        };
        const auto layer3Ended = [&] { return ranToItsEnd(3); };
        const auto uploads = [&] {
            const auto commands = commandsOf(run.writes);
            return std::count(commands.begin(), commands.end(), "upload");
        };
        const auto killMoment = [&] {
            switch (faults) {
            case Faults::KillAsLayer3Ends:
                return layer3Ended();
            case Faults::KillAsLayer4IsReady:
            case Faults::DropAsLayer4IsReady:
                return layer3Ended() && state.Layer.CurrentLayer == 4 && uploads() == 3;
            case Faults::KillInLayer4Upload:
                return uploads() == 4;
            default:
                return false;
            }
        };
        // The operator: once the controller is back and the ways on are offered, the next layer when
        // it is offered, else the layer resumed.
        std::optional<std::chrono::milliseconds> offeredAt;
        const auto takeWayOn = [&] {
            const RunRecovery& recovery = run.session.recovery();
            if (!out.killed || out.wayTaken || !recovery.offered())
                return;
            if (!offeredAt)
                offeredAt = run.clock.now();
            if (run.clock.now() - *offeredAt < wayOnPause)
                return;
            out.offered = recovery.captions();
            out.finding = recovery.finding();
            out.phaseOffered = run.session.phase();
            out.wayTakenAtMs = double(run.clock.now().count());
            const bool next = std::ranges::find(recovery.ways(), WayOn::NextLayer) != recovery.ways().end();
            const WayOn way = wayToTake ? *wayToTake : next ? WayOn::NextLayer : WayOn::ResumeLayer;
            out.wayReachedKA = recovery.known().thicknessKA;
            if (watcher && watcher->takeWayOn(way))
                out.wayTaken = !recovery.offered();
            else
                out.wayTaken = run.session.chooseWayOn(way);
        };
        // The longest span of the run with the link up in which the operator had no command at hand:
        // the run buttons all disabled by the run's verdict and no way on offered. (While the link
        // is down the rule offers none.)
        std::optional<double> withoutCommandSince;
        // From the way taken until the controller reports a state other than the one it reported
        // then (its older state) and the monitor's "Initializing Next Layer".
        bool sinceWay = false, wayWatched = false;
        std::string stateAtWay;
        const auto watchAfterWay = [&] {
            if (out.wayTaken && !wayWatched) {
                wayWatched = sinceWay = true;
                stateAtWay = state.Status.DMStateText;
            }
            sinceWay = sinceWay && (state.Status.DMStateText == stateAtWay ||
                                    state.Status.DMStateText == "Initializing Next Layer");
            if (!sinceWay || !state.LinkUp || !state.LinkLabelOn)
                return;
            out.resumeOfferedAfterWay += run.session.runButtons().startEnabled ? 1 : 0;
        };
        const auto watchButtons = [&] {
            const RunButtons buttons = run.session.runButtons();
            const double now = double(run.clock.now().count());
            const bool inRun = state.ProcessRunning && !state.Layer.ProcessEnded && state.LinkUp && state.LinkLabelOn;
            if (!inRun || buttons.startEnabled || buttons.resetEnabled || buttons.stopEnabled ||
                run.session.recovery().offered()) {
                withoutCommandSince.reset();
                return;
            }
            if (!withoutCommandSince)
                withoutCommandSince = now;
            out.longestWithoutCommandMs = std::max(out.longestWithoutCommandMs, now - *withoutCommandSince);
        };
        const std::filesystem::path stateFile = folder / "controller-state.json";
        const std::filesystem::path olderState = folder / "controller-state.older.json";
        const auto inject = [&] {
            takeWayOn();
            if (out.killed && !out.controllerDown && !run.controller.serverUp()) {
                out.controllerDown = true;
                // The killed controller comes back from the state file as it was earlier.
                if (faults == Faults::KillFromOlderDeposit)
                    std::filesystem::copy_file(olderState, stateFile,
                                               std::filesystem::copy_options::overwrite_existing);
            }
            if (out.controllerDown && out.returnedAtMs < 0.0 && run.controller.serverUp())
                out.returnedAtMs = double(run.clock.now().count());
            if (faults == Faults::DropWhen) {
                if (!out.dropped && dropWhen(run))
                    out.dropped = run.controller.command(dropFault, formatNumber(dropSeconds, "0.000"))->succeeded;
                return;
            }
            if (atLayerEnd) {
                if (!out.killed && killMoment()) {
                    out.killedAtKA = state.Status.ThicknessMeasured;
                    out.controllerAtKillKA = run.controller.process().crystalThicknessKA();
                    out.killedAtMs = double(run.clock.now().count());
                    out.killed = run.controller.scheduleFault(faults == Faults::DropAsLayer4IsReady ? "drop-link@0:0.2"
                                                                                                   : "kill@0:1");
                }
                return;
            }
            if (faults == Faults::KillFromOlderDeposit) {
                if (out.killed)
                    return;
                const bool inDeposit = state.Status.DMStateText == "Deposit" && state.Layer.CurrentLayer == killLayer;
                const bool nextIsReady = ranToItsEnd(killLayer) && state.Layer.CurrentLayer == killLayer + 1 &&
                                         uploads() == killLayer;
                if (!std::filesystem::exists(olderState)) {
                    if (inDeposit && state.Status.DepositTimer >= olderStateAfter.count()) {
                        run.controller.saveState();
                        std::filesystem::copy_file(stateFile, olderState);
                    }
                } else if (killAsNextLayerIsReady ? nextIsReady
                                                  : inDeposit && state.Status.DepositTimer >= killAfter.count()) {
                    out.killedAtKA = state.Status.ThicknessMeasured;
                    out.controllerAtKillKA = run.controller.process().crystalThicknessKA();
                    out.killedAtMs = double(run.clock.now().count());
                    out.killed = run.controller.command("kill", "1")->succeeded;
                }
                return;
            }
            if (faults == Faults::None || state.Status.DMStateText != "Deposit" || state.Status.DepositTimer < 5000)
                return;
            if (faults == Faults::KillInLayer3) {
                if (!out.killed && state.Layer.CurrentLayer == 3 && state.Status.DepositTimer >= 20000) {
                    out.killedAtKA = state.Status.ThicknessMeasured;
                    out.controllerAtKillKA = run.controller.process().crystalThicknessKA();
                    out.killedAtMs = double(run.clock.now().count());
                    out.killed = run.controller.command("kill", "1")->succeeded;
                }
                return;
            }
            if (!out.dropped && state.Layer.CurrentLayer == 2) {
                out.logLinesBeforeDrop = state.MsgLog.size();
                out.dropped = run.controller.command("drop-link", "6")->succeeded;
            } else if (!out.restarted && state.Layer.CurrentLayer == 4) {
                out.restarted = run.controller.command("restart", "1")->succeeded;
            }
        };
        out.ended = run.runToProcessEnd(std::chrono::hours(3), [&] {
            watchLogs();
            inject();
            watchButtons();
            watchAfterWay();
            if (watcher)
                watcher->beforeEvent();
        });
        EXPECT_TRUE(out.ended) << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;
        if (!out.ended)
            for (const std::string& line : state.Messages.lines())
                std::printf("note: %s\n", line.c_str());
        // Process End is logged for a few seconds.
        run.runFor(std::chrono::seconds(5), [&] {
            watchLogs();
            if (watcher)
                watcher->beforeEvent();
        });
        out.runWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - runStart).count();

        for (std::size_t i = 0; i < dataLog.recordCount(); ++i) {
            const auto read = dataLog.read(i);
            EXPECT_FALSE(read.damaged) << "data record " << i;
            out.records.push_back(read.record);
        }
        for (std::size_t i = 0; i < eventLog.recordCount(); ++i) {
            const auto read = eventLog.read(i);
            EXPECT_FALSE(read.damaged) << "event record " << i;
            out.events.push_back(read.record);
        }
        out.rewrites = watchLogs.rewrites;
        out.commands = commandsOf(run.writes);
        out.writes = run.writes;
        out.resumes = run.resumes;
        out.process = run.session.process();
        out.calibration = state.MonitorCalibration;
        out.omCalibMin = state.OMCalibMin;
        out.omCalibMax = state.OMCalibMax;
        out.timeOuts = int(std::count_if(state.MsgLog.begin(), state.MsgLog.end(),
                                         [](const std::string& line) { return line.starts_with("Disconnected"); }));
        out.logLinesAtEnd = state.MsgLog.size();
        out.notes.assign(state.Messages.lines().begin(), state.Messages.lines().end());
        std::copy_if(state.Messages.lines().begin(), state.Messages.lines().end(), std::back_inserter(out.phaseFaults),
                     [](const std::string& line) { return line.rfind("Run phase fault", 0) == 0; });
        for (const auto& [folder, count] :
             {std::pair{m_folders.LogDataFolder, &out.dataLogs}, {m_folders.LogEventFolder, &out.eventLogs}})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                *count += entry.is_regular_file() && entry.path().extension() == ".dml" ? 1 : 0;
        out.dataBytes = fileText(run.session.logging().dataLogPath());
        out.eventBytes = fileText(run.session.logging().eventLogPath());
        out.traceBytes = fileText(run.tracePath());
        out.trace = readTrace(run.tracePath());
        out.scenario = run.scenario;
        out.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        return out;
    }

    // Every optical layer of the run but `except` ended within its tolerance of where its
    // termination row stops the signal on the chip as it was deposited (the layers below at their
    // true thicknesses).
    static void expectOpticalStopsAsDeposited(const SixLayerRun& r, int except = 0)
    {
        for (const auto& [row, stop] :
             opticalStopsAsDeposited(r.scenario, r.process.runSheet, r.trace, r.process.RunLayerCount, except)) {
            ASSERT_TRUE(stop && stop->exactNm) << "layer " << row;
            EXPECT_NEAR(stop->endNm, *stop->exactNm, stop->limitNm) << "layer " << row << " as deposited";
        }
    }

    TempFolder work{"wholerun", memoryTempBase()};
};
