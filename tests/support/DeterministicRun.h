#pragma once

// A whole monitored run without a window or a Qt application: the monitor session connected to the
// controller simulator in the same process (its item store reached through in-process links), every
// part on one clock that moves from one due event to the next. Nothing waits for real time, and a
// seed fixes the simulator's noise, so a run gives the same logs and the same trace every time.
//
// The operator's steps before START are calls on the session and its parts, as the window makes
// them: Connect (which loads the default machine's source/sensor set-up), Upload of both
// configuration lists, the run sheet with its run-sheet test, the run number; at a chip change, STOP
// and RESUME.
#include "CompanionStore.h"
#include "ControllerSimulator.h"
#include "InProcessLink.h"
#include "InProcessOpcClient.h"
#include "OpticalScenario.h"
#include "SimulationLoop.h"

#include "common/Clock.h"
#include "common/DataFolders.h"
#include "common/MachineConfigFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "link/ControllerItems.h"
#include "link/LinkEndpoint.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/config/ControllerConfigTransfer.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/config/MonitorSettings.h"
#include "monitor/model/config/SourceSensorAllocation.h"
#include "monitor/model/config/SourceSensorConfiguration.h"
#include "monitor/model/link/HostCheck.h"
#include "monitor/model/link/LinkDisplay.h"
#include "monitor/model/link/ProcessCheck.h"
#include "monitor/model/link/SerialLink.h"
#include "monitor/model/link/StatusDisplay.h"
#include "monitor/model/optical/MonitorPrediction.h"
#include "monitor/model/run/LayerPreparation.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/optical/OpticalPageFeed.h"
#include "monitor/model/run/SequencerDisplay.h"
#include "monitor/model/run/RunControl.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/run/MonitorLoopDisplay.h"
#include "plant/model/RunSheetBuilder.h"

#include "support/FakeSerialPort.h"
#include "support/NoDiskFlush.h"
#include "support/ScenarioExport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A busy machine as the monitor's window thread meets it: the thread is busy for a while (drawing,
// a slow read) and runs the jobs that fell due meanwhile only when it is free again, late and all
// at once, so the optical monitor's samples are not evenly spaced. Time is cut into stretches of
// `busyEveryMs`, each busy from its start for up to `busyMs` (drawn per stretch); within every
// `burstEveryMs` the stretches of `burstMs` are busy for up to `burstBusyMs` instead; and within
// every `freezeEveryMs` the thread is held for `freezeMs`. The lateness is a pure function of the
// due time and the seed, so a run stays the same every time. All zero: a quiet machine.
struct WindowThreadLoad
{
    using Ms = std::chrono::milliseconds;

    std::uint64_t seed = 1;
    long long busyEveryMs = 0, busyMs = 0;
    long long burstEveryMs = 0, burstMs = 0, burstBusyMs = 0;
    long long freezeEveryMs = 0, freezeMs = 0;

    Ms lateness(Ms due) const
    {
        const long long t = due.count();
        long long late = 0;
        if (busyEveryMs > 0) {
            const bool inBurst = burstEveryMs > 0 && phaseOf(t, burstEveryMs) < burstMs;
            const long long longest = inBurst ? burstBusyMs : busyMs;
            const long long stretch = (t + offset(busyEveryMs)) / busyEveryMs;
            const long long busy = static_cast<long long>(mixed(static_cast<std::uint64_t>(stretch) ^ seed) %
                                                          static_cast<std::uint64_t>(longest + 1));
            late = std::max(late, busy - phaseOf(t, busyEveryMs));
        }
        if (freezeEveryMs > 0)
            late = std::max(late, freezeMs - phaseOf(t, freezeEveryMs));
        return Ms(late);
    }

private:
    // The periods are shifted by the seed, so that runs differ.
    long long offset(long long every) const
    {
        return static_cast<long long>(mixed(seed + static_cast<std::uint64_t>(every)) %
                                      static_cast<std::uint64_t>(every));
    }
    // The place of `t` within its period.
    long long phaseOf(long long t, long long every) const { return (t + offset(every)) % every; }
    static std::uint64_t mixed(std::uint64_t x)
    {
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
};

// The run's settings: the seed and the noise of the simulator, its time scale and intervals, the
// machine, the operator's pace.
struct DeterministicRunOptions
{
    std::uint64_t seed = 11;
    double rateNoisePct = 0.0;
    // The simulator's intervals are given in real time and last this many times longer on the
    // clock (as the simulator's --time-scale): its 40 ms step is 200 ms of simulated time.
    double timeScale = 5.0;
    double stepMs = 40.0;
    double heartbeatMs = 50.0;
    std::string machine = "M1";
    // The operator's pause between two clicks at a chip change.
    std::chrono::milliseconds operatorPause{10000};

    // The plant's settings (crystals, pressure, gas) as the simulator's options set them.
    std::function<void(DepositionProcess::Options&)> plant;
    // Whether the session's display slots are set, to displays that show nothing (the operator's
    // messages are kept); false: no display slot is set, as with no window.
    bool displaysAttached = true;
};

// A plant that deposits `ratio` times its run sheet's rate and reports that rate (not a faster
// clock), its process steps growing a layer by no more than they do at twice the rate (200 ms of
// the clock up to there, shorter above), as a plant depositing continuously ends within a step.
inline DeterministicRunOptions plantAtRate(double ratio, std::uint64_t seed, double rateNoisePct = 0.0)
{
    DeterministicRunOptions options;
    options.seed = seed;
    options.rateNoisePct = rateNoisePct;
    options.stepMs = std::min(options.stepMs, 2.0 * options.stepMs / ratio);
    options.plant = [ratio](DepositionProcess::Options& o) { o.rateFactor = ratio; };
    return options;
}

class DeterministicRun
{
public:
    using Ms = std::chrono::milliseconds;

    using Options = DeterministicRunOptions;

    // One write of the monitor to the controller, at its clock time.
    struct Write
    {
        long long atMs = 0;
        int group = 0;
        int index = 0;
        std::string value;
        bool operator==(const Write&) const = default;
    };

    enum class Click
    {
        None,
        Stop,
        Resume
    };

    // The monitor over `folders` (its logs go there), the simulator's trace and state file in
    // `work`. The monitor's settings are the program folder's.
    DeterministicRun(const DataFolders& folders, const std::filesystem::path& work, Options options = {})
        : options(std::move(options)), folders(folders), trace(work / "run.trace"),
          controller(clock, simulatorOptions(work), &trace), companionStore(&clock),
          controllerLink(controller, clock), companionLink(companionStore, clock),
          controllerClient(OpcClientKind::Controller, controllerLink),
          companionClient(OpcClientKind::Companion, companionLink),
          remoteClient(OpcClientKind::Remote, companionLink), session(state, clock, folders, links()),
          loop(clock)
    {
        loop.add(controller);
        loop.add(controllerLink);
        loop.add(companionLink);
        // The monitor's jobs run on the window thread, as late as its load makes them.
        loop.add(
            [this]() -> std::optional<Ms> {
                const std::optional<Ms> due = session.scheduler().nextDue();
                if (!due)
                    return std::nullopt;
                return *due + windowThread.lateness(*due);
            },
            [this] { session.scheduler().runDue(); });
        // The program's menu timer, every 250 ms: the configuration flag follows the stamps.
        loop.add([this]() -> std::optional<Ms> { return m_nextMenuTick; },
                 [this] {
                     state.ControllerConfigured = controllerHoldsConfiguration(state);
                     m_nextMenuTick = clock.now() + Ms(250);
                 });
        controllerLink.onWrite = [this](int group, int index, const std::string& value) {
            writes.push_back({clock.now().count(), group, index, value});
        };
        namespace fs = std::filesystem;
        for (const std::string* folder : {&folders.LogDataFolder, &folders.LogEventFolder, &folders.LogFolder})
            fs::create_directories(*folder);
        const SettingsFile settings =
            readCheckedSettingsFile(fs::path(deriveDataFolders(SV_PROGRAM_DIR).SettingsFolder) / "Stvuinf.svx");
        copyMonitorSettings(settings, state);
        copyMonitorCommunicationSettings(settings, state);
        // The settings' default machine is the run's.
        state.MonitorMachine = this->options.machine;
        minQuarterWaves = minLayerQuarterWaves(settings);
        // No connection host: at Connect the session loads the machine's source/sensor set-up
        // itself, as with no window.
        MonitorSessionDisplays& displays = sessionDisplays;
        displays.link = &unseen;
        displays.preparation = &unseen;
        displays.status = &unseen;
        displays.loop = &unseen;
        displays.sequencer = &unseen;
        displays.run = &unseen;
        displays.opticalSetup = &unseen;
        displays.nextLayer = &unseen;
        displays.serial = &unseen;
        displays.opticalPage = &unseen;
        if (this->options.displaysAttached)
            session.attach(displays);
        session.logging().setSyncFunction(noDiskFlush);
        session.logging().openAtCreation();
        transfer.onMessage = [this](const std::string& text) { messages.push_back(text); };
    }
    DeterministicRun(const DeterministicRun&) = delete;
    DeterministicRun& operator=(const DeterministicRun&) = delete;

    // File > Open Run Sheet: the run sheet loaded into the session after its checks and its
    // run-sheet test; the simulator's optical truth is then what the monitor predicts. The
    // load's outcome and message.
    MonitorLoadResult loadRunSheet(const std::filesystem::path& file, const ScenarioTruth& truth = {})
    {
        FolderMaterials materials(folders);
        PredictionTestRunner test(materials, minQuarterWaves, &state);
        test.sink = &session.predictionCurves();
        MonitorLoadResult result = loadRunSheetIntoMonitor(file, folders, materials, &test);
        if (result.outcome != MonitorLoadOutcome::Loaded)
            return result;
        session.process() = std::move(result.model);
        session.runSheetChanged();
        ScenarioTruth seeded = truth;
        seeded.seed = options.seed;
        scenario = parseOpticalScenario(opticalScenarioText(session.process(), materials, state, seeded));
        return result;
    }

    // Connect on the Connections page: the controller's link up. Whether it came up.
    bool connect()
    {
        session.connection().ConnectionClick();
        return loop.runUntil([this] { return state.LinkUp; }, Ms(20000));
    }

    // Upload of the I/O list, then of the source/sensor list, each once the one before has
    // settled: the stamps agree and the process groups connect. Whether they did.
    bool uploadConfiguration()
    {
        if (!loop.runUntil([this] { return idle(); }, Ms(10000)))
            return false;
        transfer.Write_IOClick();
        if (!loop.runUntil(
                [this] { return idle() && state.CtrlLastIOAssignment == state.FileLastIOAssignment; },
                Ms(10000)))
            return false;
        transfer.Write_SSClick();
        return loop.runUntil(
            [this] { return idle() && state.ControllerConfigured && controllerClient.group(3).isConnected(); },
            Ms(10000));
    }

    // The run number typed and START.
    CommandVerdict start(const std::string& runNumber)
    {
        session.setRunNumber(runNumber);
        return session.start();
    }

    // The operator at a chip change: the controller waits in "Process Stopped" until STOP and then
    // RESUME send it on. Clicks the one that is due, after a pause since the last click, as the
    // session's state offers it.
    Click operate()
    {
        if (lastClick && clock.now() - *lastClick < options.operatorPause)
            return Click::None;
        Click click = Click::None;
        // The operator answers the question of the ways on first; the older state a restarted
        // controller still reports after a way on is no chip change.
        if (session.recovery().offered())
            return click;
        const bool olderState = state.Outage.olderState(state.Status.DMStateText);
        if (state.Status.DMStateText == "Process Stopped" && !olderState && !state.ProcessStopped &&
            session.allowed(OperatorCommand::Stop)) {
            session.stop();
            click = Click::Stop;
        } else if (session.runButtons().startCaption == "RESUME" && session.allowed(OperatorCommand::Resume)) {
            session.start();
            click = Click::Resume;
            ++resumes;
        }
        if (click != Click::None)
            lastClick = clock.now();
        return click;
    }

    // Event by event with the operator at hand until the run reaches "Process End", `each` called
    // before every event; false when it did not within `limit` of clock time.
    bool runToProcessEnd(Ms limit, const std::function<void()>& each = {})
    {
        const Ms end = clock.now() + limit;
        while (!state.Layer.ProcessEnded) {
            operate();
            if (each)
                each();
            if (!loop.step(end))
                return false;
        }
        return true;
    }

    // Event by event, with no operator at hand, until `done` holds (checked before every event,
    // after `each`); false when it did not within `limit` of clock time.
    bool runUntil(const std::function<bool()>& done, Ms limit, const std::function<void()>& each = {})
    {
        const Ms end = clock.now() + limit;
        while (true) {
            if (each)
                each();
            if (done())
                return true;
            if (!loop.step(end))
                return false;
        }
    }

    // Events for `duration` of clock time, `each` called before every event.
    void runFor(Ms duration, const std::function<void()>& each = {})
    {
        const Ms end = clock.now() + duration;
        while (true) {
            if (each)
                each();
            if (!loop.step(end))
                break;
        }
        clock.setNow(end);
    }

    const std::filesystem::path& tracePath() const { return m_tracePath; }
    // The network and process checks the session was given, for a window over the session.
    HostCheck& networkCheck() { return network; }
    ProcessCheck& processCheck() { return processes; }

    // A read-out of the run's panels as the session last showed it (the loop's texts, which the
    // companion mirror publishes); `otherwise` when it has shown none.
    std::string runPanelText(const std::string& control, const std::string& otherwise = {}) const
    {
        const auto it = state.RunPanelTexts.find(control);
        return it == state.RunPanelTexts.end() ? otherwise : it->second;
    }

    Options options;
    // The load on the monitor's window thread from now on; none at first.
    WindowThreadLoad windowThread;
    DataFolders folders;
    double minQuarterWaves = 0.0;
    int resumes = 0;
    std::optional<Ms> lastClick;
    std::vector<Write> writes;

private:
    static ManualClock scaledClock(double rate)
    {
        ManualClock c;
        c.setRate(rate);
        return c;
    }
    ControllerSimulator::Options simulatorOptions(const std::filesystem::path& work)
    {
        m_tracePath = work / "run.trace";
        ControllerSimulator::Options o;
        o.stateFile = work / "controller-state.json";
        o.stateFlush = noDiskFlush;
        o.plant.seed = options.seed;
        o.plant.rateNoisePct = options.rateNoisePct;
        o.plant.scenario = &scenario;
        if (options.plant)
            options.plant(o.plant);
        o.plant.monotonicMs = [this] { return static_cast<double>(clock.now().count()); };
        o.stepMs = options.stepMs;
        o.heartbeatMs = options.heartbeatMs;
        o.onProblem = [this](const std::string& text) { problems.push_back(text); };
        return o;
    }
    MonitorSessionLinks links()
    {
        MonitorSessionLinks l;
        l.controller = &controllerClient;
        l.companion = &companionClient;
        l.remote = &remoteClient;
        l.serialPort = &port;
        l.watchdogCheck = &network;
        l.connectCheck = &network;
        l.processes = &processes;
        l.connectServer.programName = svlink::kSimulatorProgramName;
        l.connectServer.installed = [] { return true; };
        l.connectServer.launch = [] { return std::string(); };
        l.connectServer.raisePriority = [] { return true; };
        l.runServer.quit = [] {};
        l.runServer.launch = [] { return std::string(); };
        l.runServer.raisePriority = [] { return true; };
        l.controllerAddress = svlink::kDefaultControllerAddress;
        return l;
    }
    bool idle() const { return !state.SequencerBusy && transfer.UploadConfigStep() < 0; }

    // The simulator's probe answers throughout (a link drop or a restart is the server's, not the
    // network's), and its server program runs.
    struct Network : HostCheck
    {
        bool answers(const std::string&, Ms) override { return true; }
    };
    struct Processes : ProcessCheck
    {
        bool IsProcessRunning(const std::string&) override { return true; }
    };
    // Displays that show nothing, in place of a window that draws nowhere: the run decides by
    // none of them, and what a test looks at it reads from the session. Only the messages the
    // operator would read in a box, of which the session keeps no record, are kept in `messages`
    // (a command's failure is in the message log).
    struct Unseen : StatusDisplay,
                    MonitorLoopDisplay,
                    SequencerDisplay,
                    RunControlDisplay,
                    OpticalSetupDisplay,
                    NextLayerDisplay,
                    LinkDisplay,
                    LayerPreparationPanel,
                    OpticalPageDisplay,
                    SerialLinkDisplay
    {
        std::vector<std::string>& messages;
        explicit Unseen(std::vector<std::string>& m) : messages(m) {}

        void showInformation(const std::string& value) override { messages.push_back(value); }
        void showLayerRefused(const std::string& value) override { messages.push_back(value); }

        void showText(const std::string&, const std::string&) override {}
        void showRunState(const std::string&) override {}
        void showIdle() override {}
        void showCommandFailure(const std::string&) override {}
        void showControllerStop() override {}
        void blankManualDisplays() override {}
        void showPressure(const std::string&) override {}
        void showOmReference(const std::string&) override {}
        void showOmSignal(const std::string&) override {}
        void showControlVoltage(int, const std::string&) override {}
        void showControllerSimulation(bool) override {}
        void clearManualTarget() override {}
        void showSensorPosition(int, const std::string&, bool) override {}
        void enableCrystalSwitch(int, bool) override {}
        void showClock(std::chrono::system_clock::time_point) override {}
        void showRunPanelsLive() override {}
        void showProgress(int) override {}
        void resetSlopeBar() override {}
        void showCrystal(int, bool, const std::string&, const std::string&, bool) override {}
        void addCrystalChartPoints(double, const std::array<double, 4>&) override {}
        void setCrystalChartAxis(const TimeAxisScale&) override {}
        void showStarting() override {}
        void showFreshRun() override {}
        void showResume(int) override {}
        void showManualTargetItems() override {}
        void clearDataChart() override {}
        void lockRunPages(bool) override {}
        void showStopped(int, bool) override {}
        void disableRunButtons() override {}
        void resetOpticalTest() override {}
        void noteResetProblem(const std::string&) override {}
        void showOperatorNote(const std::string&) override {}
        void clearOpticalSeries() override {}
        void showPanels(const std::map<std::string, std::string>&) override {}
        void resetTurningPointBar() override {}
        void showReferenceChart(const ReferenceChart&) override {}
        void showPlainCharts() override {}
        void resetCurveFitAxes() override {}
        void clearCrystalTrend() override {}
        void showStartSignal(const std::string&) override {}
        void showLayerMaterial(const std::string&) override {}
        void showLayerTitle(const std::string&) override {}
        void scaleCrystalTrend(double, double) override {}
        void scalePowerAxis(double) override {}
        void showProcessEndTitle(const std::string&, bool) override {}
        void showRunEnded() override {}
        void showOMTestEnded() override {}
        void showErrorAnalysisRow(int) override {}
        void showLinkUp() override {}
        void showLinkDown() override {}
        void showTimeOut() override {}
        void showStateBack(const std::string&) override {}
        void showMachinePanelLinked() override {}
        void showRemoteLink(bool) override {}
        void showLinkProblem(const std::string&) override {}
        void showChangesRearmed() override {}
        void showItems(int, int, int) override {}
        void clearItems(int, int, int) override {}
        void showLayerPanels(const std::string&, const std::string&) override {}
        void showMeasuredThickness(const std::string&) override {}
        void showTerminationBoxes(bool, bool) override {}
        void show(const OpticalPageUpdate&) override {}
        void showSerialError(const std::string&) override {}
    };

    std::filesystem::path m_tracePath;
    Ms m_nextMenuTick{0};

public:
    std::vector<std::string> problems;
    // The operator's messages in boxes, while the displays are attached.
    std::vector<std::string> messages;
    ManualClock clock = scaledClock(options.timeScale);
    MonitorState state;
    OpticalScenario scenario;
    RunTrace trace;
    ControllerSimulator controller;
    CompanionStore companionStore;
    InProcessLink controllerLink;
    InProcessLink companionLink;
    InProcessOpcClient controllerClient;
    InProcessOpcClient companionClient;
    InProcessOpcClient remoteClient;

private:
    Network network;
    Processes processes;
    Unseen unseen{messages};

public:
    // What the session shows on; a test adds its own stand-ins and attaches again.
    MonitorSessionDisplays sessionDisplays;
    FakeSerialPort port;
    MonitorSession session;
    SourceSensorConfiguration& configuration = session.sourceSensorConfig();
    ControllerConfigTransfer& transfer = session.configTransfer();
    SimulationLoop loop;
};
