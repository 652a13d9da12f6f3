#pragma once

#include "common/DataFolders.h"
#include "common/RunPhase.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/config/ControllerConfigTransfer.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/config/SourceSensorAllocation.h"
#include "monitor/model/config/SourceSensorConfiguration.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/run/LayerPreparation.h"
#include "monitor/model/link/IoIndicatorJobs.h"
#include "monitor/model/link/ItemListRefresh.h"
#include "monitor/model/link/MonitorConnection.h"
#include "monitor/model/manual/PlantFunctionIndicators.h"
#include "monitor/model/link/RemoteMirror.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/manual/ManualSourceControl.h"
#include "monitor/model/manual/ManualTargetEntry.h"
#include "monitor/model/MonitorDisplaySlots.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/run/MonitorLoop.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/optical/ErrorAnalysisGrid.h"
#include "monitor/model/optical/OMTestControl.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/optical/OpticalMonitorCalibration.h"
#include "monitor/model/optical/OpticalMonitorJobs.h"
#include "monitor/model/optical/OpticalMonitorOptions.h"
#include "monitor/model/optical/OpticalPageFeed.h"
#include "monitor/model/optical/PredictionCurves.h"
#include "monitor/model/link/SerialLink.h"
#include "monitor/model/reports/SummaryTablesJob.h"
#include "monitor/model/run/LayerPanelRefresh.h"
#include "monitor/model/run/RateTrends.h"
#include "monitor/model/run/RunControl.h"
#include "monitor/model/run/RunRecovery.h"
#include "monitor/model/TimerScheduler.h"
#include "plant/model/RunSheetBuilder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Clock;
class HostCheck;
class MonitorPrediction;
class OpcClient;
class ProcessCheck;
class SerialPort;
struct MonitorState;

// What the session needs from outside: the three controller clients, the serial port to the
// controller (none: no serial link), the network checks of the watchdog and of Connect, the process
// check, and the controller's server program.
struct MonitorSessionLinks
{
    OpcClient* controller = nullptr;
    OpcClient* companion = nullptr;
    OpcClient* remote = nullptr;
    SerialPort* serialPort = nullptr;
    HostCheck* watchdogCheck = nullptr;
    HostCheck* connectCheck = nullptr;
    ProcessCheck* processes = nullptr;
    ControllerServer connectServer;
    RunServerControl runServer;
    std::string controllerAddress;
};

// The displays a window attaches to the session; any of them may be null.
struct MonitorSessionDisplays
{
    StatusDisplay* status = nullptr;
    LinkDisplay* link = nullptr;
    ConnectionHost* connection = nullptr;
    SequencerDisplay* sequencer = nullptr;
    LogDisplay* logs = nullptr;
    MonitorLoopDisplay* loop = nullptr;
    LayerPreparationPanel* preparation = nullptr;
    NextLayerDisplay* nextLayer = nullptr;
    RunControlDisplay* run = nullptr;
    OpticalSetupDisplay* opticalSetup = nullptr;
    RunRecoveryDisplay* recovery = nullptr;
    LayerPanelDisplay* layerPanels = nullptr;
    RateTrendDisplay* rateTrends = nullptr;
    OpticalPageDisplay* opticalPage = nullptr;
    TableSummaryBuilder* tableSummary = nullptr;
    SerialLinkDisplay* serial = nullptr;
    ManualPanelDisplay* manualPanel = nullptr;
    ManualHardwareDisplay* hardwarePanel = nullptr;
    IoIndicatorDisplay* ioIndicators = nullptr;
    ItemListDisplay* itemList = nullptr;
    RunMirrorWindow* runMirror = nullptr;
    OMTestDisplay* omTest = nullptr;
};

// One coating run's machinery, without a window: the scheduler and every part of the run it
// ticks. A run is made of
//   - the link: the three clients, the status decoding of the controller's items and the link
//     watchdog (MonitorJobs), Connect / Disconnect (MonitorConnection) and the serial cable's
//     heartbeat (SerialLink);
//   - the machine's configuration: the I/O tables, the source/sensor allocation and configuration,
//     and their upload to and read-back from the controller (ControllerConfigTransfer);
//   - the command sequencer, the one path by which command blocks and uploads reach the controller;
//   - run control: START / RESUME, STOP and RESET (RunControl);
//   - the steps between two layers (NextLayerSequence), the layer's preparation (LayerPreparation),
//     the optical monitor's layer set-up (OpticalLayerSetup) and the layer's panels on the process
//     page (LayerPanelRefresh);
//   - the monitoring loop (MonitorLoop), the optical layer's fits and termination
//     (OpticalMonitorJobs) with what the optical page draws of them (OpticalPageFeed), and the
//     rate trends (RateTrends);
//   - the data and event logs (DataLogging), whose every field comes from the session's state, and
//     the table summary's request to the controller (SummaryTablesJob);
//   - the operator's manual controls: the Hardware Control panel's buttons and crystal switches
//     (ManualHardwareControl), the manual source panel (ManualSourceControl), the manual thickness
//     target with the next layer's change toggles (ManualTargetEntry), and the optical monitor's
//     switches and options (OpticalMonitorOptions) and calibration (OpticalMonitorCalibration);
//   - the live status: the I/O indicators (IoIndicatorJobs), the plant-function indicators that
//     colour the hardware buttons (PlantFunctionIndicators) and the item list's refresh
//     (ItemListRefresh), and the companion server's mirror of the run with the remote commands
//     (RemoteMirror).
// The app creates the session beside the monitor's state and keeps it; a window attaches its
// displays, shows the state and passes the operator's commands on. Without a window the displays
// do nothing and the run goes on. The program's one timer, or a virtual clock in tests, drives
// the scheduler.
class MonitorSession
{
public:
    MonitorSession(MonitorState& state, const Clock& clock, const DataFolders& folders,
                   MonitorSessionLinks links);
    ~MonitorSession();
    MonitorSession(const MonitorSession&) = delete;
    MonitorSession& operator=(const MonitorSession&) = delete;

    void attach(const MonitorSessionDisplays& displays);
    // Every display back to doing nothing.
    void detach();
    bool windowAttached() const { return m_windowAttached; }

    // The run number the operator entered; the logs and the commands read it from here.
    void setRunNumber(const std::string& runNumber);
    const std::string& runNumber() const;
    // What the logs sample: the loop's crystal frequencies and plotted signal, the layer, the
    // run's start, the link indicator and the run number.
    LogInputs logInputs() const;
    // The remote server's values as the item list shows them (remote mode), which the remote
    // data chart plots.
    std::vector<std::string> remoteItemValues() const;

    // Where the run is, as last entered, and whether an operator command is allowed there (else the
    // refusal's text).
    RunPhase phase() const;
    // What the verdict reads besides the phase: the plant's readiness and the controller's state.
    RunCommandContext commandContext() const;
    CommandVerdict allowed(OperatorCommand command) const { return commandAllowed(commandContext(), command); }
    // The verdict for a command the operator gave: a refusal is shown and its reason kept in the
    // message log, so no command the operator can click goes without a word.
    bool permitted(OperatorCommand command);
    // RESUME or RESET given while the controller switches a sensor or source of the stopped layer:
    // carried out once the switch has ended; RESUME given while a layer the controller began from an
    // upload cut short is held: carried out (or found not needed) once the run's upload went through.
    std::optional<OperatorCommand> waitingCommand() const
    {
        return m_waiting ? std::optional(m_waiting->command) : std::nullopt;
    }
    // How long a command waits for a switch to end, or for an upload, before it is refused.
    static constexpr std::chrono::milliseconds kCommandWait{30000};
    // The run buttons as the verdicts draw them: the window shows them, the mirror publishes them.
    RunButtons runButtons() const { return runButtonsOf(commandContext()); }
    // The operator's START (RESUME while a run is in progress), STOP and RESET. A refused command
    // changes nothing; its text is shown and returned. START throws FileIoError when a fresh
    // run's logs cannot be created.
    // START and RESET also lock and free the optical-monitor test's page for a run in the
    // controller's simulation mode, as the window's buttons and remote commands both come here.
    CommandVerdict start();
    CommandVerdict stop();
    CommandVerdict reset();
    // The way on the operator chose after the controller came back without the run's layer; false
    // for a way that is not offered.
    bool chooseWayOn(WayOn way);
    // A run sheet was loaded or closed: no run is in progress, and the run takes the loaded sheet's
    // name.
    void runSheetChanged();
    // A run sheet is being opened (the menus wait meanwhile).
    void setRunSheetOpening(bool opening);
    // The crystal monitor's mode, which the watchdog passes on to the controller's "Select
    // Manual" flag.
    void setSelectManual(bool selectManual);
    // The monitor's close, in two steps: the link to the controller goes down (no watchdog, no
    // mirror, the client disconnected), and at the end the logs close and no server is awaited.
    void closeLinks();
    void closeLogs();
    // The diagnostics page's overrides of the sequencer's busy flag and the link flag.
    void forceSequencerBusy(bool busy);
    void forceLinkUp(bool up);
    // The run's ControllerConfigured flag, which the session alone writes: it follows each change of
    // whether the controller holds the machine's configuration (common/ConfigurationHeld.h), looked
    // at by the phase job; the menus read it.
    void followConfiguration();
    // The phases the run went through, one entry per change, as the run made them or followed the
    // outside changes.
    const std::vector<RunPhase>& phaseTrail() const;
    static constexpr const char* kPhaseJob = "RunPhase";

    // A note for the operator, stamped and filed with the run's notes.
    void note(std::string line);

    MonitorState& state() { return m_state; }
    const Clock& clock() const { return m_clock; }
    TimerScheduler& scheduler() { return m_scheduler; }
    MonitorProcessModel& process() { return m_process; }
    const MonitorProcessModel& process() const { return m_process; }
    MonitorJobs& jobs() { return m_jobs; }
    MonitorClients& clients() { return m_jobs.clients(); }
    MonitorConnection& connection() { return m_connection; }
    CommandSequencer& sequencer() { return m_sequencer; }
    DataLogging& logging() { return m_logging; }
    OpticalMonitorJobs& opticalJobs() { return m_opticalJobs; }
    // What the optical page draws of the fits: its axis and the reference trace's marker.
    const OpticalPageFeed& opticalFeed() const { return m_opticalFeed; }
    MonitorLoop& loop() { return m_loop; }
    LayerPreparation& preparation() { return m_preparation; }
    NextLayerSequence& nextLayer() { return m_nextLayer; }
    OpticalLayerSetup& opticalSetup() { return m_opticalSetup; }
    // Where the predictions of the loaded run draw: the curves are kept here and passed on to the
    // chart set as its `chart`.
    PredictionCurves& predictionCurves() { return m_predictionCurves; }
    RunControl& runControl() { return m_runControl; }
    RunRecovery& recovery() { return m_recovery; }
    IoAssignmentTables& ioTables() { return m_ioTables; }
    SourceSensorAllocation& allocation() { return m_allocation; }
    SourceSensorConfiguration& sourceSensorConfig() { return *m_sourceSensorConfig; }
    ControllerConfigTransfer& configTransfer() { return *m_configTransfer; }
    LayerPanelRefresh& layerPanelRefresh() { return *m_layerPanelRefresh; }
    RateTrends& rateTrends() { return *m_rateTrends; }
    SummaryTablesJob& summaryTables() { return *m_summaryTables; }
    ManualHardwareControl& manualControl() { return *m_manualControl; }
    ManualSourceControl& manualSource() { return *m_manualSource; }
    IoIndicatorJobs& ioIndicators() { return *m_ioIndicators; }
    PlantFunctionIndicators& plantFunctions() { return *m_plantFunctions; }
    ItemListRefresh& itemListRefresh() { return *m_itemListRefresh; }
    RemoteMirror& remoteMirror() { return *m_remoteMirror; }
    ManualTargetEntry& manualEntry() { return *m_manualEntry; }
    OpticalMonitorOptions& opticalOptions() { return *m_opticalOptions; }
    OpticalMonitorCalibration& opticalCalibration() { return *m_opticalCalibration; }
    // The OM error analysis: the error grid and the optical-monitor test that deposits the run
    // sheet in simulation.
    ErrorAnalysisGrid& errorAnalysisGrid() { return *m_errorGrid; }
    OMTestControl& omTest() { return *m_omTest; }
    // The test's START (RESUME after its STOP) from `startLayer`, with the prediction of the
    // simulated signal over the loaded run sheet, made on first use.
    void startOMTest(int startLayer);
    // A run sheet was loaded or closed: the grid's boxes cleared and the prediction dropped.
    void omTestRunSheetChanged();
    // Empty without a serial port.
    SerialLink* serialLink() { return m_serialLink ? &*m_serialLink : nullptr; }

private:
    // The constructor's wiring, one part each, in the order the parts' jobs are added.
    void wireLinkToRun();
    void startAtCreationValues();
    void wireRunPhase();
    void wireConnection();
    void wirePanels();
    void wireHardwareControl();
    void wireCompanion();
    void wireManualPanels();
    void wireLayerPreparation();
    void wireOptical();
    void wireOpticalPage();

    void lockOMTestForSimulatedRun(int startLayer);
    void unlockOMTestAfterRun();
    // The phase the run's state, the next-layer jobs and the recovery show now: what an outside
    // change is followed to and the kept phase is checked against.
    RunPhase readPhase() const;
    // A remote START, RESET or STOP the run's verdict allowed.
    void runRemoteCommand(RemoteCommand command);
    // The refusal shown and kept in the message log.
    void refuse(OperatorCommand command, const std::string& reason);
    // START (RESUME) and RESET once allowed: carried out now, or held while the controller switches.
    void carryOutStart();
    void carryOutReset();
    bool holdForSwitch(OperatorCommand command);
    bool holdForUpload(OperatorCommand command);
    // The command waits (for the upload of layer `upload`, or for a switch's end: 0); `until` ends
    // its note.
    void waitFor(OperatorCommand command, int upload, const std::string& until);
    // The held command carried out (or refused) once the switch has ended or the upload went through.
    void followWaitingCommand();

    struct WaitingCommand
    {
        OperatorCommand command;
        std::chrono::milliseconds since;
        // The layer whose upload it waits for; 0: it waits for a switch's end.
        int upload = 0;
    };
    std::optional<WaitingCommand> m_waiting;

    MonitorState& m_state;
    const Clock& m_clock;
    DataFolders m_folders;
    MonitorSessionLinks m_links;
    bool m_windowAttached = false;

    TimerScheduler m_scheduler;
    MonitorProcessModel m_process;

    StatusDisplaySlot m_statusSlot;
    LinkDisplaySlot m_linkSlot;
    ConnectionHostSlot m_connectionSlot;
    SequencerDisplaySlot m_sequencerSlot;
    // What the logs sample comes from the session, never from the window.
    struct LogSamples : LogSampleSource
    {
        explicit LogSamples(const MonitorSession& session) : session(session) {}
        LogInputs logInputs() const override { return session.logInputs(); }
        std::vector<std::string> remoteItemValues() const override { return session.remoteItemValues(); }
        const MonitorSession& session;
    };
    LogSamples m_logSamples{*this};
    LogDisplaySlot m_logSlot;
    MonitorLoopDisplaySlot m_loopSlot;
    LayerPreparationPanelSlot m_preparationSlot;
    NextLayerDisplaySlot m_nextLayerSlot;
    RunControlDisplaySlot m_runSlot;
    OpticalSetupDisplaySlot m_opticalSetupSlot;
    // The predicted layer curves, kept for the optical layers' set-up.
    PredictionCurves m_predictionCurves;
    RunRecoveryDisplaySlot m_recoverySlot;
    LayerPanelDisplaySlot m_layerPanelSlot;
    RateTrendDisplaySlot m_rateTrendSlot;
    OpticalPageDisplaySlot m_opticalPageSlot;
    TableSummaryBuilderSlot m_summarySlot;
    SerialLinkDisplaySlot m_serialSlot;
    ManualPanelDisplaySlot m_manualPanelSlot;
    ManualHardwareDisplaySlot m_hardwareSlot;
    IoIndicatorDisplaySlot m_ioIndicatorSlot;
    ItemListDisplaySlot m_itemListSlot;
    RunMirrorWindowSlot m_runMirrorSlot;
    OMTestDisplaySlot m_omTestSlot;

    MonitorJobs m_jobs;
    MonitorConnection m_connection;
    CommandSequencer m_sequencer;
    DataLogging m_logging;
    OpticalMonitorJobs m_opticalJobs;
    MonitorLoop m_loop;
    LayerPreparation m_preparation;
    NextLayerSequence m_nextLayer;
    FolderMaterials m_materials;
    OpticalLayerSetup m_opticalSetup;
    RunControl m_runControl;
    RunRecovery m_recovery;
    IoAssignmentTables m_ioTables;
    SourceSensorAllocation m_allocation{m_ioTables};
    OpticalPageFeed m_opticalFeed;
    // Made last, so that their jobs follow the run's own in the scheduler's order.
    std::optional<SummaryTablesJob> m_summaryTables;
    std::optional<SerialLink> m_serialLink;
    std::optional<SourceSensorConfiguration> m_sourceSensorConfig;
    std::optional<ControllerConfigTransfer> m_configTransfer;
    std::optional<LayerPanelRefresh> m_layerPanelRefresh;
    std::optional<RateTrends> m_rateTrends;
    std::optional<ManualHardwareControl> m_manualControl;
    std::optional<IoIndicatorJobs> m_ioIndicators;
    std::optional<PlantFunctionIndicators> m_plantFunctions;
    std::optional<ItemListRefresh> m_itemListRefresh;
    std::optional<RemoteMirror> m_remoteMirror;
    std::optional<ManualSourceControl> m_manualSource;
    std::optional<ManualTargetEntry> m_manualEntry;
    std::optional<OpticalMonitorOptions> m_opticalOptions;
    std::optional<OpticalMonitorCalibration> m_opticalCalibration;
    std::optional<ErrorAnalysisGrid> m_errorGrid;
    std::optional<OMTestControl> m_omTest;
    std::unique_ptr<MonitorPrediction> m_omTestPrediction;
    // The machine's material list (the run sheet's machine, else the monitor's), read from its
    // configuration file; empty when it cannot be read.
    std::vector<std::string> machineMaterials() const;
    // Connect with no window: the monitor machine's source/sensor set-up from its file.
    void loadMachineSetUp();
    // Whether the controller held the machine's configuration at the last look.
    bool m_configurationHeld = false;
};
