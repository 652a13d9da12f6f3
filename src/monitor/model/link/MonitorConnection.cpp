/*
 * Connects and disconnects the monitor's data source on the operator's click and starts the
 * controller's server program when it is not running. In remote mode a click just toggles the
 * remote client. In local mode it needs a default machine and an answering controller; then it
 * either connects at once or starts a countdown job. Timer5Timer is that job's tick: it launches
 * the server, watches the launch and at the end clicks again by itself. OpcStartWaitTicks carries
 * the countdown's progress between the two, and a failed start ends the wait early.
 */
#include "monitor/model/link/MonitorConnection.h"

#include "common/FileIo.h"

#include "monitor/model/Clock.h"
#include "monitor/model/link/HostCheck.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/MonitorTimeText.h"
#include "monitor/model/link/ProcessCheck.h"
#include "monitor/model/link/StatusDecoder.h"
#include "monitor/model/TimerScheduler.h"

#include <filesystem>

const char* const MonitorConnection::kNoDefaultMachineText =
    "\r\nIn order to establish connection between the Stratavue application and the Server, the Stratavue "
    "Deposition Monitor needs to be setup for default machine configuration. This is done in the following "
    "way:\r\n\r\n1) Close the Deposition Monitor window.\r\n\r\n2) Under the Tools click on 'Set Default "
    "Machine "
    "Configuration - Deposition Monitor'.\r\n\r\n3) Enter the user name and the password and click OK "
    "button.\r\n\r\n4) In the Default Machine Configuration window, uncheck the 'Any Machine Configuration'. "
    "From the list of available machines select the one that will become Deposition Monitor default machine "
    "and click OK button.\r\n\r\n5) Next time the Deposition Monitor window is opened, the default machine "
    "configuration will be displayed in the red/green panel in the upper section of the screen assuming that "
    "at least one material has been defined in the Deposition Monitor for that machine configuration.";

// Takes the place of the default machine text when the machine folder holds no configuration file,
// as there would be nothing to select as default.
const char* const MonitorConnection::kNoMachineYetText =
    "\r\nIn order to establish connection between the Stratavue application and the Server, the Stratavue "
    "Deposition Monitor needs a default machine configuration, and no machine configuration has been made "
    "yet. Make one first, in the following way:\r\n\r\n1) Close the Deposition Monitor window.\r\n\r\n2) "
    "Under the Tools click on 'Open Coating Machine Manager', click New, type the machine's name, enter its "
    "sources with their materials and its monitor chips, and save it.\r\n\r\n3) Under the Tools click on "
    "'Deposition Monitor'. On its 'Materials & Files' page select the machine, then select each of its "
    "materials, click New and then Save.\r\n\r\n4) Close the Deposition Monitor window. Under the Tools "
    "click on 'Set Default Machine Configuration - Deposition Monitor', enter the user name and the password "
    "and click OK. Uncheck the 'Any Machine Configuration', select the machine and click OK.\r\n\r\n5) "
    "Open the Deposition Monitor again: the machine is shown in the red/green panel in the upper section of "
    "the screen, and Connect establishes the connection.\r\n\r\nA run then needs a run sheet of that "
    "machine: under the File click on New > Run Sheet for a design of the machine's materials, save it, and "
    "open it in the Deposition Monitor with File > Open Run Sheet.";

const char* const MonitorConnection::kNoNetworkText =
    "\r\n1) The network connection between the host computer and the VCX-20 Deposition Controller is not "
    "established.\r\n\r\n2) Please make sure that the host computer and the VCX-20 Deposition Controller are "
    "connected with proper ethernet network cable.\r\n\r\n3) Once the hardware connection is established, "
    "the "
    "server application will be automatically activated which will enable communication between "
    "devices.\r\n\r\n4) If the problem persists, please contact customer support at Ulmar Vurazo.";

// Shown when the server program is not running and the installation check fails or was not
// supplied.
const char* const MonitorConnection::kNotInstalledText =
    "The OPC DataPack server is not installed on this computer, and the communication with the VCX-20 "
    "Controller cannot be established. For additional help please contact customer support at Ulmar Vurazo.";

MonitorConnection::MonitorConnection(MonitorState& state, MonitorClients& clients, TimerScheduler& scheduler,
                                     const Clock& clock, HostCheck& network, ProcessCheck& processes,
                                     ControllerServer server, ConnectionHost& host,
                                     std::string controllerAddress)
    : m_state(state), m_clients(clients), m_scheduler(scheduler), m_clock(clock), m_network(network),
      m_processes(processes), m_server(std::move(server)), m_host(host),
      m_address(std::move(controllerAddress))
{
}

bool MonitorConnection::controllerAnswers()
{
    // The first answer ends the loop, so only a silent controller costs all the tries.
    for (int i = 0; i < kNetworkTries; ++i)
        if (m_network.answers(m_address, std::chrono::milliseconds(50)))
            return true;
    return false;
}

bool MonitorConnection::machineConfigurationMade() const
{
    // Machine configuration files carry no extension; an unknown folder counts as holding one, so
    // that the usual steps are shown.
    if (machineFolder.empty())
        return true;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and the function returns false as for an empty folder.
    for (const auto& entry : std::filesystem::directory_iterator(machineFolder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        // A file "Coater2" counts, "Coater2.bak" does not, and neither does a name
        // isSaveTemporaryName recognises. An entry whose type cannot be read is passed over.
        if (entry.is_regular_file(typeError) && name.find('.') == std::string::npos &&
            !isSaveTemporaryName(name))
            return true;
    }
    return false;
}

void MonitorConnection::ConnectionClick()
{
    if (m_state.CommMode == 1) {
        OpcClient& remote = m_clients.remote();
        if (remote.isActive())
            remote.disconnectFromServer();
        else
            remote.connectToServer();
        return;
    }
    if (m_state.MonitorMachine.empty()) {
        m_host.showWarning(machineConfigurationMade() ? kNoDefaultMachineText : kNoMachineYetText);
        return;
    }
    // The label follows the watchdog's verdict, not the client's connection: a click while the
    // client is connected but the link is not yet up takes the connecting path.
    if (m_state.LinkLabelOn)
        disconnectLocal();
    else
        connectLocal();
}

// Reached from the operator's click and again from the countdown's last tick, so each step has to
// cope with work already done: a running server, an active client or a connected group 0.
void MonitorConnection::connectLocal()
{
    if (!controllerAnswers()) {
        OpcStartWaitTicks = 0;
        m_host.showWarning(kNoNetworkText);
        return;
    }
    m_scheduler.start(kConnectLockJob);
    if (m_processes.IsProcessRunning(m_server.programName)) {
        OpcStartWaitTicks = 0;
        // The watchdog stands still while the connection is made, so that its ticks do not reopen
        // the client or report a lost link in between.
        m_scheduler.setEnabled(StatusDecoder::kWatchdogJob, false);
        if (m_server.raisePriority && !m_server.raisePriority() && !m_priorityRefusalLogged) {
            // The connection goes on at the priority the process has.
            m_priorityRefusalLogged = true;
            m_state.Messages.note("The process priority chosen in the Setup could not be set: " +
                                         dateTimeText(m_clock.dateTime()));
        }
        // An inactive client is connected as a whole and brings group 0 with it; an active one
        // lacks only the group. With group 0 already connected, just the default machine and the
        // manual panel inputs are set up again.
        if (!m_clients.isGroupConnected(0)) {
            OpcClient& controller = m_clients.controller();
            if (!controller.isActive())
                controller.connectToServer();
            else
                m_clients.connectGroup(0);
        }
        m_host.loadDefaultMachine();
        m_host.MapManualPanelInputs();
        return;
    }
    if (!m_server.installed || !m_server.installed()) {
        m_host.showError(kNotInstalledText);
        return;
    }
    // On the countdown's last tick the counter is already 8 here. If the server still is not
    // running, the count goes back to 0 and no second countdown follows by itself; the next click
    // can start one.
    if (OpcStartWaitTicks != 0) {
        // The countdown already waited in vain.
        OpcStartWaitTicks = 0;
        return;
    }
    m_scheduler.start(kCountdownJob, kCountdownPeriod);
}

void MonitorConnection::disconnectLocal()
{
    // A refused or cancelled login leaves the link and the watchdog as they were.
    if (!m_host.askUserAccess("Please type your user name and password to",
                              "disconnect Deposition Monitor from the Server"))
        return;
    // Stopped before the client is dropped, since a watchdog tick that finds the client inactive
    // and the controller answering would connect it again.
    m_scheduler.setEnabled(StatusDecoder::kWatchdogJob, false);
    m_state.LinkUp = false;
    m_state.SelectManualTick = 0;
    // Logged only when the last line reports a connection, so a loss already logged does not get a
    // second line. The label is tested here and must be cleared afterwards.
    if (m_state.LinkLabelOn && !m_state.MsgLog.empty() && m_state.MsgLog.back().starts_with("C"))
        m_state.MsgLog.push_back("Disconnected: " + dateTimeText(m_clock.dateTime()));
    m_state.LinkLabelOn = false;
    followRunPhase(m_state, "disconnected");
    m_host.showDisconnected();
    m_clients.disconnectGroup(0);
    m_clients.controller().disconnectFromServer();
    // A report taken before the disconnect but not yet decoded is no sign of the link: the first
    // heartbeat would start the watchdog, which reopens the client.
    m_state.Items.clearChanged();
}

void MonitorConnection::Timer5Timer()
{
    // The first tick of a countdown forgets the previous failure; otherwise the check below would
    // end the new countdown at once.
    if (OpcStartWaitTicks == 0) {
        m_startFailure.clear();
        m_state.ServerStartFailure.clear();
    }
    // The launched flag keeps a slow server, not yet seen as a process, from being launched again
    // on the next tick. If the process was already running, watchLaunch has nothing to watch and
    // returns.
    if (!OpcServerLaunched && !m_processes.IsProcessRunning(m_server.programName))
        launchServer();
    else
        watchLaunch();
    if (!m_startFailure.empty()) {
        // A start that failed cannot bring the link up: the countdown ends at once, its reason in view.
        OpcStartWaitTicks = 0;
        endCountdown();
        return;
    }
    m_host.showStatusText(kStartingText);
    // True on the eighth tick, when the counter goes from 7 to 8. The increment comes before the
    // click, so connectLocal sees 8 and knows that the wait is over.
    if (OpcStartWaitTicks++ == 7) {
        ConnectionClick();
        endCountdown();
    }
}

void MonitorConnection::endCountdown()
{
    // A failed start stays in view; otherwise the text goes.
    m_host.showStatusText(m_startFailure);
    // Cleared so that a later countdown may launch the server again.
    OpcServerLaunched = false;
    m_launchWatched = false;
    m_scheduler.setEnabled(kCountdownJob, false);
    m_state.WaitingForOpcServer = false;
    followRunPhase(m_state, "server awaited no more");
}

void MonitorConnection::launchServer()
{
    m_state.WaitingForOpcServer = true;
    followRunPhase(m_state, "server launched");
    // An empty string means the launch was accepted; other text is the reason it failed. Without a
    // launcher the start counts as failed.
    const std::string failure = m_server.launch ? m_server.launch() : std::string("no launcher");
    OpcServerLaunched = true;
    // Only an accepted launch is watched; a refused one is reported right here, and Timer5Timer
    // ends the countdown in the same tick.
    m_launchWatched = failure.empty();
    if (!failure.empty())
        serverStartFailed(failure);
}

// Asks for the launch's outcome once per countdown tick without waiting. While the server is still
// starting the watch goes on; a final outcome ends it, so a failure is reported once. A success
// changes nothing else: the countdown runs on to its eighth tick and connects then.
void MonitorConnection::watchLaunch()
{
    if (!m_launchWatched || !m_server.launchOutcome)
        return;
    const ServerLaunchOutcome outcome = m_server.launchOutcome();
    if (outcome.phase == ServerLaunchOutcome::Phase::Starting)
        return;
    m_launchWatched = false;
    if (outcome.phase == ServerLaunchOutcome::Phase::Failed)
        serverStartFailed(outcome.reason);
}

void MonitorConnection::serverStartFailed(const std::string& reason)
{
    m_startFailure = "Server start failed: " + reason;
    // While this reason is set, the watchdog's clientFailed still logs client failures but does
    // not show them, so they do not cover the start's failure. It is cleared when the link comes
    // up or a new countdown begins.
    m_state.ServerStartFailure = reason;
    m_state.MsgLog.push_back(m_startFailure + " " + dateTimeText(m_clock.dateTime()));
    m_state.Messages.note(m_startFailure);
    m_host.connectionLogChanged();
}
