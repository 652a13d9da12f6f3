#include "monitor/model/MonitorSession.h"

#include "monitor/model/JobNames.h"
#include "common/Errors.h"
#include "common/MachineConfigFile.h"
#include "common/SourceSensorFile.h"
#include "link/ControllerItems.h"
#include "link/OpcClient.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/RemoteCommands.h"
#include "monitor/model/link/StatusDecoder.h"
#include "monitor/model/optical/MonitorPrediction.h"

MonitorSession::MonitorSession(MonitorState& state, const Clock& clock, const DataFolders& folders,
                               MonitorSessionLinks links)
    : m_state(state), m_clock(clock), m_folders(folders), m_links(std::move(links)), m_scheduler(clock),
      m_jobs(state, m_scheduler, clock, *m_links.controller, *m_links.companion, *m_links.remote,
             *m_links.watchdogCheck, m_statusSlot, m_linkSlot, m_links.controllerAddress),
      m_connection(state, m_jobs.clients(), m_scheduler, clock, *m_links.connectCheck, *m_links.processes,
                   m_links.connectServer, m_connectionSlot, m_links.controllerAddress),
      m_sequencer(state, m_scheduler, m_jobs.clients(), m_sequencerSlot),
      m_logging(state, m_scheduler, clock, m_folders, m_logSamples, m_logSlot),
      m_opticalJobs(
          state, m_scheduler, clock, m_process, m_sequencer, [this] { return m_state.RunStateText; },
          [this] { return m_jobs.clients().isGroupConnected(0); }),
      m_loop(state, m_scheduler, clock, m_process, m_sequencer, m_loopSlot, m_opticalJobs),
      m_preparation(state, m_process, m_folders, m_preparationSlot),
      m_nextLayer(state, m_scheduler, clock, m_process, m_preparation, m_sequencer, m_nextLayerSlot),
      m_materials(m_folders), m_opticalSetup(state, m_scheduler, m_process, m_predictionCurves, m_materials,
                                             m_sequencer, m_opticalSetupSlot),
      m_runControl(state, m_scheduler, clock, m_sequencer, m_logging, *m_links.controller, m_links.runServer,
                   m_runSlot, [this] { return m_process.RunLayerCount; }),
      m_recovery(state, m_scheduler, m_jobs.clients(), m_sequencer, m_recoverySlot,
                 [this] { return m_process.RunLayerCount; })
{
    wireLinkToRun();
    startAtCreationValues();
    wireRunPhase();
    wireConnection();
    wirePanels();
    wireHardwareControl();
    wireCompanion();
    wireManualPanels();
    wireLayerPreparation();
    wireOptical();
    wireOpticalPage();
}

void MonitorSession::wireLinkToRun()
{
    // The status decoding asks the run buttons' verdict whether START (or RESUME) is offered.
    m_jobs.decoder().startOffered = [this] {
        const RunCommandContext context = commandContext();
        return commandAllowed(context, startCommand(context)).allowed;
    };
    // A layer held for a change is told as the stop is taken, before the operator can act on it; a
    // STOP sent again because the controller had not taken it is the layer's stop from then on.
    m_jobs.decoder().controllerStateTaken = [this] {
        m_runControl.stopSentAgainTaken();
        m_runControl.changeWaitTaken();
    };
    m_jobs.clients().onRunRead([this](int group, int index, const ItemReading& reading) {
        if (group == ControllerGroup::kLayer && index == LayerItem::kLayerNumber)
            m_recovery.layerNumberRead(reading.value);
    });
}

void MonitorSession::startAtCreationValues()
{
    // The links down and the run at its creation values.
    MonitorState& s = m_state;
    s.LinkUp = false;
    s.SerialLinkUp = false;
    s.LinkLabelOn = false;
    s.SequencerBusy = false;
    s.ControllerConfigured = false;
    s.ConfigGroupsLatch = false;
    s.ProcessGroupsLatch = false;
    s.DMFileBusy = false;
    s.WatchdogTicks = 0;
    s.SelectManualTick = 0;
    s.SelectManualState = false;
    s.WaitingForOpcServer = false;
    s.CtrlLastIOAssignment = "www";
    s.CtrlLastSourceSensorConfig = "xxx";
    s.FileLastIOAssignment = "yyy";
    s.FileLastSourceSensorConfig = "zzz";
    s.MsgLog.clear();
    s.CompanionMsgLog.clear();
}

void MonitorSession::wireRunPhase()
{
    // The run flags at their creation values and the phase kept from here on: the run's own
    // changes are checked as they are made, the outside ones followed where they happen; the
    // next-layer steps' jobs are followed as they are switched. The phase job checks that nothing
    // moved the phase unfollowed. A layer held for a crystal or chip change is seen on its ticks.
    beginRunPhase(m_state, [this] { return readPhase(); });
    m_scheduler.onJobSwitched = [this](const std::string& name, bool enabled) {
        if (name == job::kNextLayer || name == job::kOpticalLayerSetup)
            followRunPhase(m_state, enabled ? "next-layer steps started" : "next-layer steps ended");
    };
    m_scheduler.addJob(
        kPhaseJob, std::chrono::milliseconds(100),
        [this] {
            followConfiguration();
            m_runControl.watchChangeWait();
            m_runControl.sendLostStopAgain();
            m_runControl.checkStopTaken();
            m_runControl.stopSentAgainTaken();
            m_recovery.tick(phase());
            followWaitingCommand();
            checkRunPhase(m_state);
        },
        true);
}

void MonitorSession::wireConnection()
{
    // Connect's countdown and the lock after it.
    m_connection.machineFolder = m_folders.MC_FilesFolder;
    m_scheduler.addJob(MonitorConnection::kCountdownJob, MonitorConnection::kCountdownPeriod, [this] {
        m_connection.Timer5Timer();
        m_connectionSlot.connectionLogChanged();
    });
    m_scheduler.addJob(MonitorConnection::kConnectLockJob, MonitorConnection::kConnectLockPeriod,
                       [this] { m_scheduler.setEnabled(MonitorConnection::kConnectLockJob, false); });

    // The remote data source has no watchdog: its connection events switch the indicator and the
    // remote log job.
    OpcClient& remote = *m_links.remote;
    auto connected = remote.onConnect;
    auto disconnected = remote.onDisconnect;
    remote.onConnect = [this, connected] {
        if (connected)
            connected();
        if (m_state.CommMode != 1)
            return;
        m_linkSlot.showRemoteLink(true);
        m_logging.remoteClientConnected(true);
    };
    remote.onDisconnect = [this, disconnected] {
        if (disconnected)
            disconnected();
        if (m_state.CommMode != 1)
            return;
        m_linkSlot.showRemoteLink(false);
        m_logging.remoteClientConnected(false);
    };
}

void MonitorSession::wirePanels()
{
    // The parts the window made before, in its order: the table summary's request, the serial
    // link, the configuration transfer, the layer panels and the rate trends.
    m_summaryTables.emplace(
        m_state, m_scheduler, [this] { m_sequencer.startBlock(CommandBlock::System1); },
        [this] { m_summarySlot.makeTableSummary(); });
    if (m_links.serialPort != nullptr)
        m_serialLink.emplace(m_state, m_scheduler, *m_links.serialPort, m_serialSlot);
    m_sourceSensorConfig.emplace(m_state, m_allocation, m_clock);
    m_configTransfer.emplace(m_state, m_scheduler, m_clock, m_jobs.clients(), *m_sourceSensorConfig, m_sequencer);
    m_layerPanelRefresh.emplace(m_state, m_scheduler, m_process, m_layerPanelSlot);
    m_layerPanelRefresh->crucibleChoiceOf = [this](int source) { return m_allocation.source(source - 1).positions; };
    m_layerPanelRefresh->sweepSelectionOf = [this](int source) {
        return m_manualSource->SourceSweepSel[std::size_t(source - 1)];
    };
    m_rateTrends.emplace(m_state, m_scheduler, m_rateTrendSlot);
}

void MonitorSession::wireHardwareControl()
{
    // The Hardware Control panel's logic, whose map each connection rebuilds.
    m_manualControl.emplace(m_state, m_scheduler, m_sequencer);
    // Connect, once the machine is loaded: the Hardware Control panel's map and the alarm output of
    // the machine's I/O assignment.
    m_connectionSlot.mapManualPanel = [this] {
        m_manualControl->MapManualPanelInputs(m_ioTables);
        m_state.AlarmOutput = alarmOutputRow(m_ioTables);
    };
    // The I/O indicators, and the plant-function indicators that colour the hardware buttons and
    // the manual source panel's Power and Shutter (while they are enabled).
    m_ioIndicators.emplace(m_state.Items, m_scheduler, m_ioIndicatorSlot);
    // The loop shows the crucible's place once the crucible-in-position input (input 4) is lit.
    m_loop.crucibleInPosition = [this] { return m_ioIndicators->lit(IoTable::Inputs, 4); };
    m_plantFunctions.emplace(m_state.Items, *m_ioIndicators, *m_manualControl, m_scheduler,
                             [this] { return m_state.LayerParameterSet.Group3[19]; });
    m_plantFunctions->onColorsChanged = [this] { m_hardwareSlot.refreshHardwarePanel(); };
    m_plantFunctions->readSourceButtons = [this](ManualSourceButtons& buttons) {
        buttons.powerEnabled = m_state.Panels.isEnabled("XPB11");
        buttons.shutterEnabled = m_state.Panels.isEnabled("XPB15");
        buttons.manualPowerOn = m_manualSource->ManualPowerOn;
    };
    m_plantFunctions->showSourceButtons = [this](const ManualSourceButtons& buttons) {
        const auto colour = [](ManualButtonColor c) {
            return c == ManualButtonColor::Green ? ManualPanelColor::Green
                   : c == ManualButtonColor::Red ? ManualPanelColor::Red
                                                 : ManualPanelColor::Grey;
        };
        if (buttons.powerEnabled && buttons.powerColor)
            m_manualPanelSlot.setColor("XPB11", colour(*buttons.powerColor));
        if (buttons.shutterEnabled && buttons.shutterColor)
            m_manualPanelSlot.setColor("XPB15", colour(*buttons.shutterColor));
    };
}

void MonitorSession::wireCompanion()
{
    // The item list's refresh, and the companion server's mirror with the remote commands, which
    // run only what the window's run buttons would run now.
    const bool remoteMode = m_state.CommMode == 1;
    m_itemListRefresh.emplace(remoteMode);
    m_scheduler.addJob(
        ItemListRefresh::kJob, std::chrono::milliseconds(remoteMode ? 300 : 100),
        [this] {
            if (m_itemListRefresh->remote())
                m_itemListRefresh->setCommandBlock(remoteCommandBlock(m_jobs.clients().remote()));
            m_itemListSlot.showItemRows(m_itemListRefresh->tick(m_state.Items, m_state.LinkLabelOn));
            if (m_itemListRefresh->remote())
                m_itemListSlot.showRemoteStatus(m_itemListRefresh->remoteStatus());
        },
        true);
    RunControlCommands commands;
    commands.startAllowed = [this] {
        const RunCommandContext context = commandContext();
        return commandAllowed(context, startCommand(context)).allowed;
    };
    commands.resetAllowed = [this] { return allowed(OperatorCommand::Reset).allowed; };
    commands.stopAllowed = [this] { return allowed(OperatorCommand::Stop).allowed; };
    commands.start = [this] { runRemoteCommand(RemoteCommand::Start); };
    commands.reset = [this] { runRemoteCommand(RemoteCommand::Reset); };
    commands.stop = [this] { runRemoteCommand(RemoteCommand::Stop); };
    m_remoteMirror.emplace(
        m_state, m_scheduler, m_clock, m_jobs.clients().companion(),
        [this] {
            return collectRunMirrorInputs(m_state, runButtons());
        },
        std::move(commands));
    m_remoteMirror->onFlagRowChanged = [this](int row) { m_runMirrorSlot.showFlagRow(row); };
}

void MonitorSession::wireManualPanels()
{
    // The manual source panel; its Refresh reads the machine's source/sensor file.
    ManualSourceInputs manualInputs;
    manualInputs.machineFolder = m_folders.DMMC_FilesFolder;
    m_manualSource.emplace(m_state, m_scheduler, m_jobs.clients(), m_ioTables, m_manualPanelSlot,
                           std::move(manualInputs));
    m_manualSource->LeaveManualMode();
    // The manual target; its Reset Alarm runs STOP's handler, while the STOP button is refused.
    m_manualEntry.emplace(m_state, [this] { m_runControl.stop(); });
}

void MonitorSession::wireLayerPreparation()
{
    // What a layer's preparation takes: the machine's materials, the change toggles of the manual
    // target panel and the manual panel's sweep choices.
    m_preparation.inputs.materialList = [this] { return machineMaterials(); };
    m_preparation.inputs.chipChangeArmed = [this] { return m_manualEntry->chipChangeArmed(); };
    m_preparation.inputs.rearmChipChange = [this] { m_manualEntry->rearmChipChange(); };
    m_preparation.inputs.crystalChangeArmed = [this] { return m_manualEntry->crystalChangeArmed(); };
    m_preparation.inputs.rearmCrystalChange = [this] { m_manualEntry->rearmCrystalChange(); };
    m_preparation.inputs.sweepPattern = [this](int source) {
        const auto& chosen = m_manualSource->SourceSweepSel;
        return source >= 1 && source <= int(chosen.size()) ? std::to_string(chosen[std::size_t(source - 1)])
                                                            : std::string("1");
    };
    m_connectionSlot.loadMachineAlone = [this] { loadMachineSetUp(); };
}

void MonitorSession::wireOptical()
{
    // The optical monitor's options, which set the fit's extrapolation, and calibration, which
    // reads the layer's start signal.
    m_opticalOptions.emplace(m_state, m_scheduler, m_sequencer, m_jobs.clients());
    m_opticalOptions->setFitSettings(&m_opticalJobs.fit().settings());
    m_opticalCalibration.emplace(m_state, m_scheduler, [this] {
        // The start signal's column of the run sheet's grid (the process table shows it as its eighth).
        return m_process.grid(MonitorGrid::F1Book1).text(m_state.Layer.CurrentLayer, BasicCol::SignalStart);
    });
    // The OM error analysis: its grid and the optical-monitor test over the run's sequence.
    m_errorGrid.emplace(m_process, m_state.Random);
    m_omTest.emplace(m_state, m_scheduler, m_process, m_sequencer, *m_errorGrid, m_omTestSlot);
}

void MonitorSession::wireOpticalPage()
{
    // The optical page shows every fit and every evaluation.
    m_opticalSetup.onPlainCharts = [this] { m_opticalFeed.resetSignalAxis(); };
    m_opticalJobs.onFit = [this] {
        const LayerRunState& layer = m_state.Layer;
        // The run sheet's crystal thickness of the layer, nm; the reading is in kA.
        const double targetNm =
            m_process.grid(MonitorGrid::F1Book1).number(layer.CurrentLayer, BasicCol::CrystalThickness);
        const double share =
            targetNm > 0.0 ? std::max(0.0, m_state.Status.ThicknessMeasured * 100.0 / targetNm) : -1.0;
        const double layerNm =
            m_process.grid(MonitorGrid::F1Book1).number(layer.CurrentLayer, BasicCol::ScaledOMThickness);
        const OpticalPageUpdate update =
            m_opticalFeed.fitTick(m_opticalJobs.lastFit(), m_opticalJobs.fit().fit(), layer, layer.OMSampleTick - 1,
                                  m_state.Status.OMSignal, share, layerNm);
        // The page shows the warnings; the message log keeps them.
        for (const std::string& warning : update.warnings)
            m_state.Messages.note(warning);
        m_opticalPageSlot.show(update);
    };
    // The crystal guard's and the flat signal's stops are the operator's STOP, when STOP may be given now.
    m_opticalJobs.onStopLayer = [this](const std::string& note) {
        if (!allowed(OperatorCommand::Stop))
            return false;
        m_runControl.stopWithNote(note);
        return true;
    };
    m_opticalJobs.onEvaluation = [this] {
        m_opticalPageSlot.show(m_opticalFeed.evaluationTick(m_opticalJobs.lastTermination(), m_state.TermSignal));
    };
}

MonitorSession::~MonitorSession()
{
    // The state outlives the session in the app: its phase is read from the state alone again.
    m_state.Phase.setReader(nullptr);
    m_scheduler.onJobSwitched = nullptr;
    // The clients outlive the session in the runtime: their events must not reach it any more.
    for (OpcClient* client : {m_links.controller, m_links.companion, m_links.remote}) {
        client->onConnect = nullptr;
        client->onDisconnect = nullptr;
        client->onServerShutdown = nullptr;
        client->onFailure = nullptr;
    }
    // The remote commands' flags reach the mirror.
    m_links.companion->group(1).onDataChange = nullptr;
}

void MonitorSession::attach(const MonitorSessionDisplays& d)
{
    m_statusSlot.target = d.status;
    m_linkSlot.target = d.link;
    m_connectionSlot.target = d.connection;
    m_sequencerSlot.target = d.sequencer;
    m_logSlot.target = d.logs;
    m_loopSlot.target = d.loop;
    m_preparationSlot.target = d.preparation;
    m_nextLayerSlot.target = d.nextLayer;
    m_runSlot.target = d.run;
    m_opticalSetupSlot.target = d.opticalSetup;
    m_recoverySlot.target = d.recovery;
    m_layerPanelSlot.target = d.layerPanels;
    m_rateTrendSlot.target = d.rateTrends;
    m_opticalPageSlot.target = d.opticalPage;
    m_summarySlot.target = d.tableSummary;
    m_serialSlot.target = d.serial;
    m_manualPanelSlot.target = d.manualPanel;
    m_hardwareSlot.target = d.hardwarePanel;
    m_ioIndicatorSlot.target = d.ioIndicators;
    m_itemListSlot.target = d.itemList;
    m_runMirrorSlot.target = d.runMirror;
    m_omTestSlot.target = d.omTest;
    m_windowAttached = true;
    // A question asked while no window was there is asked again.
    if (d.recovery != nullptr && m_recovery.offered())
        d.recovery->offerWaysOn(m_recovery.finding(), m_recovery.ways(), m_recovery.captions());
}

void MonitorSession::detach()
{
    attach({});
    // The window's hooks on the configuration transfer go with it.
    m_configTransfer->onMessage = nullptr;
    m_configTransfer->onRowChanged = nullptr;
    m_configTransfer->onReadBackProgress = nullptr;
    m_manualControl->onCrystal1Released = nullptr;
    m_predictionCurves.chart = nullptr;
    m_opticalCalibration->onChanged = nullptr;
    m_omTest->setContinuousHost(nullptr);
    m_windowAttached = false;
}

void MonitorSession::note(std::string line)
{
    m_state.Messages.note(std::move(line));
}

RunPhase MonitorSession::phase() const
{
    return m_state.Phase.phase();
}

RunPhase MonitorSession::readPhase() const
{
    RunPhaseInputs in = runPhaseInputsOf(m_state);
    in.nextLayerRunning =
        m_scheduler.isEnabled(job::kNextLayer) || m_scheduler.isEnabled(job::kOpticalLayerSetup);
    in.waysOnOffered = m_recovery.offered();
    return runPhaseOf(in);
}

const std::vector<RunPhase>& MonitorSession::phaseTrail() const
{
    return m_state.Phase.trail();
}

RunCommandContext MonitorSession::commandContext() const
{
    const MonitorState& s = m_state;
    RunCommandContext c;
    c.phase = phase();
    c.processRunning = s.ProcessRunning;
    c.processStopped = s.ProcessStopped;
    c.linkUp = s.LinkUp;
    c.machineChosen = !s.MonitorMachine.empty();
    c.configurationHeld = controllerHoldsConfiguration(s);
    c.processGroupsPending = s.ProcessGroupsPending;
    // The alarm output's item, read while the controller holds the machine's configuration.
    const int alarmItem = 53 + s.AlarmOutput;
    c.alarmPending = c.configurationHeld && s.AlarmOutput > 0 && alarmItem < ItemCache::kSize &&
                     s.Items.text(alarmItem) == "True";
    c.runSheetLoaded = m_process.RunLayerCount > 0;
    c.runSheetOpening = s.MonitorRunSheetOpening;
    c.startLayerPending = s.Layer.StartLayerPending;
    c.stopHeld = m_sequencer.stopHeld();
    // The older state a restarted controller still reports after a way on is not the run's layer's:
    // it is no stop that RESUME or RESET could act on. Once the run's upload after the way (the layer
    // resumed, or the next one) has gone through, the controller runs the run's layer: a layer that
    // waits for a chip change, or one the operator stopped, reads "Process Stopped" as the held layer
    // did, and is the run's to STOP and RESUME.
    const bool olderState = s.Outage.olderState(s.Status.DMStateText) && !m_recovery.wayUploaded();
    c.stateText = olderState ? std::string() : s.RunStateText;
    return c;
}

void MonitorSession::runRemoteCommand(RemoteCommand command)
{
    // The session runs the command as the operator's click would; an open window shows what came
    // of it, an error included, which without a window goes to the job's caller.
    std::string failure;
    try {
        switch (command) {
        case RemoteCommand::Start:
            start();
            break;
        case RemoteCommand::Reset:
            reset();
            break;
        case RemoteCommand::Stop:
            stop();
            break;
        }
    } catch (const StratavueError& e) {
        if (m_runMirrorSlot.target == nullptr)
            throw;
        failure = e.what();
    }
    m_runMirrorSlot.showRemoteCommandRun(command, failure);
}

CommandVerdict MonitorSession::start()
{
    const OperatorCommand command = startCommand(commandContext());
    const CommandVerdict verdict = allowed(command);
    if (!verdict) {
        refuse(command, verdict.refusal);
        return verdict;
    }
    if (!holdForSwitch(command) && !holdForUpload(command))
        carryOutStart();
    return verdict;
}

void MonitorSession::carryOutStart()
{
    const int startLayer = m_state.StartLayer;
    try {
        m_runControl.start();
    } catch (const StratavueError&) {
        lockOMTestForSimulatedRun(startLayer);
        throw;
    }
    lockOMTestForSimulatedRun(startLayer);
}

bool MonitorSession::permitted(OperatorCommand command)
{
    const CommandVerdict verdict = allowed(command);
    if (!verdict)
        refuse(command, verdict.refusal);
    return verdict.allowed;
}

void MonitorSession::refuse(OperatorCommand command, const std::string& reason)
{
    m_state.Messages.note(refusalNote(command, reason));
    m_runSlot.showInformation(reason);
}

bool MonitorSession::holdForSwitch(OperatorCommand command)
{
    if (!waitsForSwitch(commandContext(), command))
        return false;
    waitFor(command, 0, "the controller has ended \"" + m_state.RunStateText + "\"");
    return true;
}

bool MonitorSession::holdForUpload(OperatorCommand command)
{
    // The controller's stop is the recovery's hold of a layer begun from an upload cut short, not a
    // stop of the run's layer: RESUME would let that layer go on. It waits for the run's upload.
    const int layer = m_recovery.layerHeldForUpload();
    if (command != OperatorCommand::Resume || layer == 0)
        return false;
    waitFor(command, layer, "layer " + std::to_string(layer) + " is uploaded again");
    return true;
}

void MonitorSession::waitFor(OperatorCommand command, int upload, const std::string& until)
{
    // A later command takes the place of the one that waits.
    const std::string name(operatorCommandName(command));
    if (m_waiting && m_waiting->command != command)
        m_state.Messages.note(std::string(operatorCommandName(m_waiting->command)) + " given up for " + name + ".");
    if (!m_waiting || m_waiting->command != command || m_waiting->upload != upload)
        m_state.Messages.note(name + " waits until " + until + ".");
    m_waiting = WaitingCommand{command, m_clock.now(), upload};
}

void MonitorSession::followWaitingCommand()
{
    if (!m_waiting)
        return;
    const WaitingCommand waiting = *m_waiting;
    const OperatorCommand command = waiting.command;
    const bool waits = waiting.upload > 0 ? m_recovery.layerHeldForUpload() == waiting.upload
                                          : isSwitchingState(m_state.RunStateText);
    if (waits) {
        if (m_clock.now() - waiting.since < kCommandWait)
            return;
        m_waiting.reset();
        const std::string seconds = std::to_string(kCommandWait.count() / 1000) + " s.";
        refuse(command, waiting.upload > 0
                            ? "Layer " + std::to_string(waiting.upload) + " was not uploaded again within " + seconds
                            : "The controller did not end \"" + m_state.RunStateText + "\" within " + seconds);
        return;
    }
    m_waiting.reset();
    const CommandVerdict verdict = allowed(command);
    if (!verdict) {
        // The run's upload let its layer go on (or wait for its change, as its note says): there is
        // nothing left to resume.
        if (waiting.upload > 0 && !m_state.ProcessStopped && m_sequencer.layerUploaded() == waiting.upload)
            m_state.Messages.note(std::string(operatorCommandName(command)) + " not needed: layer " +
                                  std::to_string(waiting.upload) + " was uploaded again, and the run goes on with it.");
        else
            refuse(command, verdict.refusal);
        return;
    }
    try {
        if (command == OperatorCommand::Reset)
            carryOutReset();
        else
            carryOutStart();
    } catch (const StratavueError& e) {
        refuse(command, e.what());
    }
}

void MonitorSession::lockOMTestForSimulatedRun(int startLayer)
{
    // A run in the controller's simulation mode fills the error-analysis rows itself from its
    // start layer: the OM test's page is locked meanwhile, whoever pressed START.
    if (m_state.ProcessRunning && m_state.Status.SimulationMode)
        m_omTest->lockForProduction(startLayer);
}

void MonitorSession::unlockOMTestAfterRun()
{
    // The page a simulated production run locked is free again.
    if (!m_state.OMTestMode && !m_omTest->panel().exportEnabled)
        m_omTest->Reset_OMClick();
}

CommandVerdict MonitorSession::stop()
{
    // STOP withdraws a command that waits for a switch to end: the layer stays stopped.
    if (m_waiting) {
        m_state.Messages.note(std::string(operatorCommandName(m_waiting->command)) +
                                     " given up for STOP.");
        m_waiting.reset();
    }
    const CommandVerdict verdict = allowed(OperatorCommand::Stop);
    if (!verdict) {
        refuse(OperatorCommand::Stop, verdict.refusal);
        return verdict;
    }
    m_runControl.stop();
    return verdict;
}

bool MonitorSession::chooseWayOn(WayOn way)
{
    return m_recovery.choose(way);
}

CommandVerdict MonitorSession::reset()
{
    const CommandVerdict verdict = allowed(OperatorCommand::Reset);
    if (!verdict) {
        refuse(OperatorCommand::Reset, verdict.refusal);
        return verdict;
    }
    if (!holdForSwitch(OperatorCommand::Reset))
        carryOutReset();
    return verdict;
}

void MonitorSession::carryOutReset()
{
    try {
        m_runControl.reset();
    } catch (const StratavueError&) {
        unlockOMTestAfterRun();
        throw;
    }
    unlockOMTestAfterRun();
    // The idle monitor shows no source of the last run's layer.
    m_layerPanelRefresh->clearPanels();
}

void MonitorSession::runSheetChanged()
{
    // A run sheet changes outside a run: its records keep naming the sheet of a run that did not end.
    if (!enterPhase(m_state, RunPhase::Idle, "run sheet changed",
                    [](RunFlags& f) { f.ProcessRunning = false; }))
        return;
    m_state.RunSheetName = m_process.runSheetName;
    m_layerPanelRefresh->clearPanels();
}

void MonitorSession::setRunNumber(const std::string& runNumber)
{
    m_state.RunNumber = runNumber;
}

const std::string& MonitorSession::runNumber() const
{
    return m_state.RunNumber;
}

void MonitorSession::setRunSheetOpening(bool opening)
{
    m_state.MonitorRunSheetOpening = opening;
}

void MonitorSession::setSelectManual(bool selectManual)
{
    m_state.SelectManualState = selectManual;
}

void MonitorSession::closeLinks()
{
    m_scheduler.setEnabled(StatusDecoder::kWatchdogJob, false);
    m_state.LinkUp = false;
    m_state.SelectManualTick = 0;
    followRunPhase(m_state, "links closed");
    m_links.controller->disconnectFromServer();
    if (m_scheduler.hasJob(job::kCompanionMirror))
        m_scheduler.setEnabled(job::kCompanionMirror, false);
}

void MonitorSession::closeLogs()
{
    m_logging.close();
    m_state.WaitingForOpcServer = false;
    followRunPhase(m_state, "logs closed");
}

void MonitorSession::followConfiguration()
{
    const bool held = controllerHoldsConfiguration(m_state);
    if (held == m_configurationHeld)
        return;
    m_configurationHeld = held;
    m_state.ControllerConfigured = held;
}

void MonitorSession::forceSequencerBusy(bool busy)
{
    setSequencerBusy(m_state, busy);
}

void MonitorSession::forceLinkUp(bool up)
{
    m_state.LinkUp = up;
    followRunPhase(m_state, up ? "link forced up" : "link forced down");
}

LogInputs MonitorSession::logInputs() const
{
    const MonitorState& s = m_state;
    LogInputs inputs;
    inputs.XtalFrequencyHz = s.XtalFrequencyHz;
    inputs.OMSignalPlotted = s.OMSignalPlotted;
    inputs.CurrentLayer = s.Layer.CurrentLayer;
    inputs.ProcessStartTime = s.ProcessStartTime;
    inputs.ConnectionIndicatorLime = s.LinkLabelOn;
    inputs.RunNo = m_state.RunNumber;
    return inputs;
}

std::vector<std::string> MonitorSession::remoteItemValues() const
{
    std::vector<std::string> values;
    if (!m_itemListRefresh || !m_itemListRefresh->remote())
        return values;
    values.reserve(std::size_t(m_itemListRefresh->rowCount()));
    for (int row = 0; row < m_itemListRefresh->rowCount(); ++row)
        values.push_back(m_itemListRefresh->row(row).value);
    return values;
}

void MonitorSession::startOMTest(int startLayer)
{
    if (!m_omTestPrediction && m_process.loaded)
        m_omTestPrediction = std::make_unique<MonitorPrediction>(m_process, m_materials, &m_state);
    m_omTest->setPrediction(m_omTestPrediction.get());
    m_omTest->Start_OMClick(startLayer);
}

void MonitorSession::omTestRunSheetChanged()
{
    m_errorGrid->resetBoxes();
    m_omTest->setPrediction(nullptr);
    m_omTestPrediction.reset();
}

std::vector<std::string> MonitorSession::machineMaterials() const
{
    // The run sheet's machine, else the monitor's.
    const std::string& machine = m_process.machineName.empty() ? m_state.MonitorMachine : m_process.machineName;
    if (machine.empty())
        return {};
    try {
        return machineConfigSourceMaterials(
            readCheckedMachineConfigRecords(std::filesystem::path(m_folders.MC_FilesFolder) / machine));
    } catch (const StratavueError& error) {
        // No material is on the list: the layer's preparation refuses its material.
        return {};
    }
}

void MonitorSession::loadMachineSetUp()
{
    m_sourceSensorConfig->reset();
    const std::string& machine = m_state.MonitorMachine;
    const auto file = std::filesystem::path(m_folders.DMMC_FilesFolder) / (machine + ".ssf");
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return;
    try {
        m_sourceSensorConfig->build(readSourceSensorFile(file), file, machine);
    } catch (const StratavueError& e) {
        m_state.Messages.note(e.what());
    }
}
