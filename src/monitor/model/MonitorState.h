#pragma once

#include "core/numerics/NumericState.h"
#include "monitor/model/ControllerStatus.h"
#include "monitor/model/ItemCache.h"
#include "monitor/model/LayerRunState.h"
#include "monitor/model/MessageLog.h"
#include "monitor/model/OutageRecords.h"
#include "monitor/model/PanelState.h"
#include "monitor/model/RunFlag.h"
#include "monitor/model/RunPhaseMachine.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// The texts of one layer's upload, indexed like the controller's groups: the layer group 3
// (items 0-62), the second and third material's groups 4 and 5 (items 0-16; an empty item 0,
// the material name, means the layer has no such material) and the crystal roles, items 62-65
// of group 6.
struct LayerParameters
{
    std::array<std::string, 63> Group3 = [] {
        std::array<std::string, 63> set{};
        set[8] = "0";
        return set;
    }();
    std::array<std::string, 17> Group4{};
    std::array<std::string, 17> Group5{};
    std::array<std::string, 66> Group6{};
};

// The deposition monitor's program-wide state: its run flags, the link's state, the controller's
// item cache and what the status decoding makes of it, and the monitor values start-up reads from
// the settings file. The app owns the one instance and hands it by reference to whoever reads or
// sets it (the menu timer, Setup, the monitor window and its runtime).
struct MonitorState
{
    struct Calibration
    {
        double MFC1Size = 0, MFC2Size = 0, MFC1Adj = 0, MFC2Adj = 0, PressureAdj = 0, OMGain = 0,
               OMOffset = 0;
    };

    // Run flags. They, TerminateLayerStep, NextLayerState and RunMode are read-only here: they
    // change only through enterPhase(), which checks that they lead to the phase named, and the
    // next-layer steps' setters; Phase keeps the phase.
    RunPhaseMachine Phase;
    RunFlag<bool> ProcessRunning;
    // A fresh START whose "process running" the controller has not reported yet: a "not running"
    // it reports meanwhile (a refresh asked for before the START) predates the run.
    bool ControllerStartPending = false;
    // The run is stopped (by STOP, by the controller or at a layer end) and START offers "RESUME".
    RunFlag<bool> ProcessStopped;
    bool PredictionRunning = false;
    // RESET steps through its sequence; ResetStep counts its steps (0 when idle).
    RunFlag<bool> ResetInProgress;
    int ResetStep = 0;
    // RESET launched the controller's server program.
    bool OpcServerLaunched = false;
    // A remote monitor sent a START, RESET or STOP request; the item-list refresh counts its ticks
    // before the remote buttons follow the mirror again.
    bool RemoteCmdSent = false;
    int RemoteCmdTick = 0;
    // The monitor clock at a fresh START.
    std::chrono::milliseconds ProcessStartTime{0};
    // The controller link is up (false until the link exists); Setup locks the priority meanwhile.
    bool LinkUp = false;
    // The serial heartbeat port to the controller reports connected.
    bool SerialLinkUp = false;
    // Why the serial heartbeat port does not count as connected, naming the port ("" while it does).
    std::string SerialLinkProblem;
    // The link indicator reads "ON" (else "OFF"); the connection log's lines alternate with it.
    bool LinkLabelOn = false;
    // The cause of the controller client's last failure since the link was last up ("" for none).
    std::string LinkFailure;
    // Why the last start of the controller's server program failed, until the link is up again: a
    // refused connection is then no news and does not cover the reason in the status bar.
    std::string ServerStartFailure;
    // A command sequence or upload runs; the link watchdog pauses meanwhile.
    bool SequencerBusy = false;
    // The controller link was lost in a layer and what the controller reports since has not been
    // compared with the run yet (or the operator has not chosen a way on): the status decoding
    // holds the controller's run changes meanwhile.
    bool ReconnectCheckPending = false;
    // The event log's records of such an outage and the way on taken after the check (set by the
    // recovery): the restarted controller's older state is not the run's until it leaves it.
    OutageRecords Outage;
    // The layer a way on ended or left (0: none in this run): a layer end the controller reports for
    // it later is its older state's, never the run's current layer's.
    int LayerLeftByWayOn = 0;
    // The command sequencer's step counter and the end-of-layer sequence's (-1: idle).
    std::int32_t CommandStep = 0;
    RunFlag<std::int32_t> TerminateLayerStep{-1};
    // The Reset Alarm button asks the stop block to reset the controller's alarm instead.
    bool ResetAlarmRequest = false;
    // The controller flag (an item of group 6) and its value the manual flag block writes.
    std::int32_t ManualFlagItem = 0;
    std::int32_t ManualFlagValue = 0;
    // Ticks of the process page refresh since the last upload or start.
    int ScreenItemsTick = 0;
    // The optical-monitor error analysis runs the run sheet as a simulated deposition.
    bool OMTestMode = false;
    // The optical-monitor fit is ready for the termination logic, and the signal the termination
    // logic last worked on.
    bool OMFitReady = false;
    double TermSignal = 0.0;
    // What the monitoring loop publishes for the logging and the remote mirror: each crystal's
    // frequency in Hz (0 at or below a crystal's end of life and while the link is down) and the
    // optical signal as plotted.
    std::array<std::int32_t, 4> XtalFrequencyHz{};
    double OMSignalPlotted = 0.0;
    // The optical-monitor test's choices: the rate's spread in percent and the full width of the
    // signal noise in percent (0 for none).
    double RateVariation = 0.0;
    double OMSignalNoise = 0.0;
    // Simulated ticks since the simulated signal was last asked for (0 or 1).
    int MonitorLoopTick = 0;
    // The run's one random generator (the simulated rate and the signal noise draw from it), seeded
    // once per run: from RandomSeed when it is not 0, else from the clock.
    NumericState Random;
    std::uint32_t RandomSeed = 0;
    // A monitor material or source/sensor file is open in a job.
    bool DMFileBusy = false;
    // The controller holds the machine's I/O assignment and source/sensor configuration.
    bool ControllerConfigured = false;
    // Which of the controller's group sets the switching has connected.
    bool ConfigGroupsLatch = false;
    bool ProcessGroupsLatch = false;
    // RESET relaunched the controller: its layer and process groups are not connected again yet.
    bool ProcessGroupsPending = false;
    bool WaitingForOpcServer = false;
    bool ManualPanelIsReset = false;
    // The main window loads a run sheet into the monitor; its menu timer treats it as busy.
    bool MonitorRunSheetOpening = false;
    int SimulationResetTicks = 0;
    // The log viewers work on the log files (a chart load, a date search); the series buttons are
    // disabled meanwhile.
    bool LogViewerFileOpen = false;
    bool LoggingPaused = false;
    // A log pair handed to the monitor's viewers by the production log browser (full names), and
    // the 100 ms ticks of its opening.
    std::string PendingDataLogFile;
    std::string PendingEventLogFile;
    // The run-log title of that pair (its file name without ".dml"), for the exports.
    std::string PendingRunLogTitle;
    int OpenLogTick = 0;

    // Configuration stamps reported by the controller and read from the machine's source/sensor
    // file; they differ until both are known.
    std::string CtrlLastIOAssignment = "www";
    std::string CtrlLastSourceSensorConfig = "xxx";
    std::string FileLastIOAssignment = "yyy";
    std::string FileLastSourceSensorConfig = "zzz";

    // The controller's main group as last delivered.
    ItemCache Items;
    // What the status decoding made of it.
    ControllerStatus Status;
    // The layer to upload, one text of at most 24 characters per controller item.
    LayerParameters LayerParameterSet;
    // The values of the controller's machine configuration group built from the source/sensor
    // file; items 36 to 39 are the sensor types "0", "1" or "2".
    std::array<std::string, 50> MachineConfigItems{};

    // Heartbeat counter of the controller and the watchdog's window over it.
    std::int64_t CommCounter = 0;
    std::int64_t CommCounterSum = 0;
    std::int64_t WatchdogTicks = 0;
    // Manual-mode hand-shake with the controller's "Select Manual" flag.
    bool SelectManualState = false;
    int SelectManualTick = 0;

    // What the run decides by that the window shows and the operator types, kept here so that no
    // part of the run reads it back from a widget: the run's state as the state panel shows it
    // (the controller's state, "Time Out" after a lost link, " " when idle), the run number typed,
    // the loaded run sheet's name, and the manual thickness target's caption in kA (" ": none).
    std::string RunStateText = " ";
    std::string RunNumber;
    std::string RunSheetName;
    std::string ManualTarget = " ";
    // The layer a fresh run starts from, as the operator chose it.
    int StartLayer = 1;
    // The crystal monitor is in MANUAL mode: the manual source panel is open to the operator.
    bool CrystalManualMode = false;
    // The monitor's machine as the machine panel shows it (empty: none chosen), and the monitor
    // material chosen on the materials page (the manual layer's material).
    std::string MonitorMachine;
    std::string MonitorMaterial;
    // The machine the materials page shows (empty: none selected) and the source (1 to 6) of the
    // monitor material open there; the manual panel's Refresh reads that machine's files.
    std::string MaterialsPageMachine;
    int MonitorMaterialSource = 0;
    // The manual source panel and the run panel's selectors as the run showed them.
    PanelState Panels;
    // The run panels' read-outs as the run last showed them, by window name (process time JvGHP1,
    // state time JvGHP4, layer time JvGHP5, layer material JvGHP7, Pressure, Gas1F, Gas2F, ...):
    // what the companion mirror publishes.
    std::map<std::string, std::string> RunPanelTexts;
    // The output row (1-32) of the machine's I/O assignment whose function is "Alarm"; 0 for none.
    // Its item reading "True" sets the controller's alarm.
    int AlarmOutput = 0;

    // Next-layer sequencing, started at a layer end.
    RunFlag<int> NextLayerState;
    RunFlag<std::string> RunMode;
    // The layer the run is at and what its preparation and set-up left.
    LayerRunState Layer;

    // The connection log (the monitor's connection list box), oldest line first.
    std::vector<std::string> MsgLog;
    // The companion server's connection log.
    std::vector<std::string> CompanionMsgLog;
    // Notes of the runtime that are not connection events (an unreadable controller value), written
    // through Messages.note(), which stamps and files them. Kept here, beyond any one monitor
    // window's logs, so a window opened later shows the earlier lines with their own times and the
    // logs file none of them again.
    MessageLog Messages;

    // From the settings file.
    int CommMode = 0; // 0 local link, otherwise remote
    std::string RemoteHostName;
    double OMStabilityFactor = 0.0;
    Calibration MonitorCalibration;
    // Limits of the optical-monitor calibration in percent.
    double OMCalibMin = 50.0;
    double OMCalibMax = 100.0;
    int DataLogMode = 0;
    int MonitorProcessPriority = 0;
    // Largest number of samples in the optical-monitor fit window.
    int MaxPDP = 0;
    // The fit window's share of one quarter wave's deposition time [%] (the settings' value, or the
    // monitor window's edit); 0: the fit's default.
    int PDPQuarterWaveSegment = 0;
    std::array<std::string, 6> UserIONames;
};
