#pragma once

#include "link/LinkEndpoint.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Clock;
class HostCheck;
class MonitorSession;
class SchedulerTimer;
class SerialPort;
class ServerProcessCheck;
class ServerProgramProcess;
class SocketOpcClient;
struct DataFolders;
struct MonitorState;

// Where the monitor's links go: the socket names of the controller simulator and the companion
// server (the shipped names unless a test names others), the port on which the simulator answers
// the network check and the remote companion server's port, and the serial port to the controller
// (empty: the system's port, which the window sets up from the settings).
struct MonitorLinkSetup
{
    std::string controllerSocketName = svlink::kControllerSocketName;
    std::string companionSocketName = svlink::kCompanionSocketName;
    std::uint16_t controllerProbePort = svlink::kControllerProbePort;
    std::uint16_t companionTcpPort = svlink::kCompanionTcpPort;
    std::function<std::unique_ptr<SerialPort>()> makeSerialPort;
};

// The monitor session in the program: its three socket clients, the serial port, the network and
// process checks, the controller's server program and the one timer that drives the session's
// scheduler. The communication mode, the remote host and the controller's address are read from
// the settings file when it is made.
class MonitorRuntime
{
public:
    MonitorRuntime(MonitorState& state, const Clock& clock, const DataFolders& folders,
                   MonitorLinkSetup link);
    ~MonitorRuntime();

    MonitorSession& session() { return *m_session; }
    const MonitorLinkSetup& link() const { return m_link; }
    const Clock& clock() const { return m_clock; }
    SocketOpcClient& controller() { return *m_controller; }
    SerialPort& serialPort() { return *m_serialPort; }
    ServerProcessCheck& processes() { return *m_processes; }
    HostCheck& watchdogCheck() { return *m_watchdogCheck; }
    ServerProgramProcess& serverProgram() { return *m_serverProgram; }
    // The monitor's close: the scheduler is no longer driven and the clients' events no longer
    // reach the session.
    void stop();

private:
    const Clock& m_clock;
    MonitorLinkSetup m_link;
    std::unique_ptr<SocketOpcClient> m_controller;
    std::unique_ptr<SocketOpcClient> m_companion;
    std::unique_ptr<SocketOpcClient> m_remote;
    std::unique_ptr<SerialPort> m_serialPort;
    std::unique_ptr<HostCheck> m_watchdogCheck;
    std::unique_ptr<HostCheck> m_connectCheck;
    std::unique_ptr<ServerProcessCheck> m_processes;
    std::unique_ptr<ServerProgramProcess> m_serverProgram;
    std::unique_ptr<MonitorSession> m_session;
    std::unique_ptr<SchedulerTimer> m_timer;
};
