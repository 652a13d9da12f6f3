#pragma once

#include "monitor/runtime/MonitorLinkSetup.h"
#include "monitor/runtime/MonitorWindowLinks.h"

#include <memory>

class Clock;
class SchedulerTimer;
class ServerProcessCheck;
class ServerProgramProcess;
class SocketOpcClient;
struct DataFolders;
struct MonitorState;

// The monitor session in the program: its three socket clients, the serial port, the network and
// process checks, the controller's server program and the one timer that drives the session's
// scheduler. The communication mode, the remote host and the controller's address are read from
// the settings file when it is made.
class MonitorRuntime : public MonitorWindowLinks
{
public:
    MonitorRuntime(MonitorState& state, const Clock& clock, const DataFolders& folders,
                   MonitorLinkSetup link);
    ~MonitorRuntime();

    MonitorSession& session() override { return *m_session; }
    const MonitorLinkSetup& link() const { return m_link; }
    const Clock& clock() const { return m_clock; }
    OpcClient& controller() override;
    SerialPort& serialPort() override { return *m_serialPort; }
    ProcessCheck& processes() override;
    HostCheck& watchdogCheck() override { return *m_watchdogCheck; }
    ServerProgramProcess& serverProgram() { return *m_serverProgram; }
    // The scheduler is no longer driven and the clients' events no longer reach the session.
    void stop() override;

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
