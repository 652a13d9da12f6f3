/*
 * Builds the monitor session together with the links it works through, and takes them down again.
 * The constructor makes the socket clients and the serial port, takes mode, remote host,
 * controller address and access key from the settings file, picks the network checks by that
 * address, and hands raw pointers and callbacks to the session. Ownership stays with the runtime,
 * so the session must not outlive it. The scheduler timer is made last, since it needs the
 * session's scheduler, and it goes first both on stop and on destruction.
 */
#include "monitor/runtime/MonitorRuntime.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "link/LinkSettings.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/MonitorState.h"
#include "monitor/runtime/NetworkCheck.h"
#include "monitor/runtime/ProcessList.h"
#include "monitor/runtime/ProcessPriority.h"
#include "monitor/runtime/QtSerialPort.h"
#include "monitor/runtime/SchedulerTimer.h"
#include "monitor/runtime/ServerProgramProcess.h"
#include "monitor/runtime/ServerProcessCheck.h"
#include "monitor/runtime/SocketOpcClient.h"

#include <filesystem>

MonitorRuntime::MonitorRuntime(MonitorState& state, const Clock& clock, const DataFolders& folders,
                               MonitorLinkSetup link)
    : m_clock(clock), m_link(std::move(link))
{
    m_controller = std::make_unique<SocketOpcClient>(OpcClientKind::Controller);
    m_companion = std::make_unique<SocketOpcClient>(OpcClientKind::Companion);
    m_remote = std::make_unique<SocketOpcClient>(OpcClientKind::Remote);
    m_controller->setLocalSocketName(m_link.controllerSocketName);
    m_companion->setLocalSocketName(m_link.companionSocketName);
    // A remote host named as this computer is the companion server here.
    m_remote->setLocalSocketName(m_link.companionSocketName);
    // A remote host reached over the network takes the remote commands only with the access key.
    m_remote->setTcpPort(m_link.companionTcpPort);
    m_serialPort = m_link.makeSerialPort ? m_link.makeSerialPort() : std::make_unique<QtSerialPort>();

    // The communication mode and the remote host decide how the clients are set up; a settings
    // file that cannot be read leaves them as the program read them at start-up (the window then
    // refuses to open).
    std::string address = svlink::kDefaultControllerAddress;
    // The values are taken over one after the other. When the file cannot be read, none of them is
    // assigned: the address stays at the default set above and the remote client gets no access
    // key from here.
    try {
        const SettingsFile settings =
            readCheckedSettingsFile(std::filesystem::path(folders.SettingsFolder) / "Stvuinf.svx");
        state.CommMode = communicationMode(settings);
        state.RemoteHostName = settings.text(SettingsSlot::RemoteHost);
        address = controllerAddress(settings);
        m_remote->setAccessKey(companionAccessKey(settings));
    } catch (const StratavueError&) {
    }
    const bool loopback = address.starts_with("127.") || address == "localhost";
    // The simulator on this computer answers the network check on its probe port; a real
    // controller answers an ICMP echo. On Connect the loopback controller is always reachable.
    if (loopback) {
        m_watchdogCheck = std::make_unique<TcpProbeCheck>(m_link.controllerProbePort);
        struct Reachable : HostCheck
        {
            bool answers(const std::string&, std::chrono::milliseconds) override { return true; }
        };
        m_connectCheck = std::make_unique<Reachable>();
    } else {
        m_watchdogCheck = std::make_unique<IcmpEchoCheck>();
        m_connectCheck = std::make_unique<IcmpEchoCheck>();
    }
    m_processes = std::make_unique<ServerProcessCheck>(m_link.controllerSocketName);

    MonitorSessionLinks links;
    links.controller = m_controller.get();
    links.companion = m_companion.get();
    links.remote = m_remote.get();
    links.serialPort = m_serialPort.get();
    links.watchdogCheck = m_watchdogCheck.get();
    links.connectCheck = m_connectCheck.get();
    links.processes = m_processes.get();
    links.controllerAddress = address;
    m_serverProgram = std::make_unique<ServerProgramProcess>(simulatorProgramPath(), folders.OpcServerFolder,
                                                             m_link.controllerSocketName, m_link.controllerProbePort);
    // The same three callbacks serve connectServer and runServer, so both act on the one server
    // program object and see the same launch outcome. They capture this object and the state by
    // reference, and the priority choice is read at each call, so a choice changed meanwhile
    // counts from the next call on.
    const auto launch = [this] { return m_serverProgram->launch(); };
    const auto outcome = [this] { return m_serverProgram->outcome(); };
    const auto raise = [&state] { return raiseProcessPriority(state.MonitorProcessPriority); };
    links.connectServer.programName = svlink::kSimulatorProgramName;
    links.connectServer.installed = [] { return std::filesystem::is_regular_file(simulatorProgramPath()); };
    links.connectServer.launch = launch;
    links.connectServer.launchOutcome = outcome;
    links.connectServer.raisePriority = raise;
    links.runServer.quit = [this] { m_serverProgram->quit(); };
    links.runServer.hasExited = [this] { return m_serverProgram->hasExited(); };
    links.runServer.launch = launch;
    links.runServer.launchOutcome = outcome;
    links.runServer.raisePriority = raise;
    m_session = std::make_unique<MonitorSession>(state, clock, folders, std::move(links));
    m_timer = std::make_unique<SchedulerTimer>(m_session->scheduler(), clock);
}

OpcClient& MonitorRuntime::controller()
{
    return *m_controller;
}

ProcessCheck& MonitorRuntime::processes()
{
    return *m_processes;
}

// The timer goes before the handlers are emptied, so the scheduler is not driven while the links
// are being cut off. Session and clients stay alive, so the references handed out remain valid. A
// second call changes nothing more.
void MonitorRuntime::stop()
{
    m_timer.reset();
    for (SocketOpcClient* client : {m_controller.get(), m_companion.get(), m_remote.get()}) {
        client->onConnect = nullptr;
        client->onDisconnect = nullptr;
        client->onServerShutdown = nullptr;
        client->onFailure = nullptr;
    }
}

// The session holds raw pointers to the links and callbacks into the server program, so it has to
// go before them, and the timer that drives its scheduler before the session. The clients, checks
// and serial port follow as members afterwards.
MonitorRuntime::~MonitorRuntime()
{
    m_timer.reset();
    m_session.reset();
    m_serverProgram.reset();
}
